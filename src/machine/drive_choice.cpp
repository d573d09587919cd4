/*
 * Settles which host directories serve as drives and records where drive C came from. An ordinary
 * start layers the environment, the drives file and a default, and the option then replaces drive
 * C. An outsider's start reads the fixed settings file, and the other choices are only compared
 * with it; the roots are handed over when that comparison finds no problem.
 */
#include "machine/drive_choice.h"

#include <system_error>

namespace kelvor {

namespace fs = std::filesystem;

namespace {

std::string variable(const SettingsEnvironment& env, const std::string& name) {
  auto it = env.find(name);
  return it == env.end() ? "" : it->second;
}

fs::path normalName(const fs::path& p) {
  fs::path n = p.lexically_normal();
  // "/srv/c/" and "/srv/c" name one directory.
  return n.has_filename() || n == n.root_path() ? n : n.parent_path();
}

}  // namespace

fs::path settingsDirectory(const SettingsEnvironment& env) {
  std::string set = variable(env, kSettingsDirectoryVariable);
  return set.empty() ? fs::path(kSettingsDirectory) : fs::path(set);
}

bool namesDirectory(const fs::path& chosen, const fs::path& named) {
  std::error_code ec;
  fs::path absolute = fs::absolute(chosen, ec);
  // Only `chosen` is made absolute, so `named` must be absolute already, as takeLine ensures for
  // the roots. A path that cannot be made absolute counts as a mismatch.
  return !ec && normalName(absolute) == normalName(named);
}

// An unset or empty variable chooses nothing, and a choice that repeats the file's directory
// passes. With D=/srv/d in the file, KELVOR_DRIVE_D=/srv/x/../d is accepted, while KELVOR_DRIVE_E
// without an E line is refused. The first mismatch is the one reported.
std::string outsiderDriveProblem(const SettingsEnvironment& env, const DriveSettings& s,
                                 const std::optional<std::string>& driveOption) {
  const std::string file = (fs::path(kSettingsDirectory) / "drives").string();
  const std::string rule =
      "running set-group-ID for a user outside its group, the drives are those of " + file + " alone: ";
  std::string settingsDir = variable(env, kSettingsDirectoryVariable);
  if (!settingsDir.empty() && !namesDirectory(settingsDir, kSettingsDirectory))
    return rule + kSettingsDirectoryVariable + " names another directory than " + kSettingsDirectory + "; refused";
  const std::optional<fs::path>& c = s.roots['C' - 'A'];
  if (driveOption && !(c && namesDirectory(*driveOption, *c)))
    return rule + "--drive names another directory than its drive C; refused";
  for (char l = 'A'; l <= 'Z'; ++l) {
    const std::string name = std::string("KELVOR_DRIVE_") + l;
    std::string chosen = variable(env, name);
    const std::optional<fs::path>& root = s.roots[l - 'A'];
    if (!chosen.empty() && !(root && namesDirectory(chosen, *root)))
      return rule + name + " names another directory than its drive " + l + "; refused";
  }
  // XDG_DATA_HOME only lengthens the message: a file without drive C is refused either way.
  if (!c)
    return rule + "it names no drive C" +
           (variable(env, "XDG_DATA_HOME").empty() ? "" : ", and XDG_DATA_HOME chooses none") + "; refused";
  return "";
}

DriveStart startDrives(const SettingsEnvironment& env, const std::optional<std::string>& driveOption, bool outsider) {
  DriveStart start;
  start.settingsDir = outsider ? fs::path(kSettingsDirectory) : settingsDirectory(env);
  const fs::path file = start.settingsDir / "drives";
  start.settings = readDriveSettings(file);
  if (outsider) {
    start.refusal = outsiderDriveProblem(env, start.settings, driveOption);
    // On a refusal no root is copied, though `settings` still shows what the file said.
    if (start.refusal.empty()) start.drives.roots = start.settings.roots;
    start.driveCSource = file.string();
    return start;
  }
  // This reads the process environment itself, not `env`; the two must agree for driveCSource to
  // be right.
  start.drives.mapFromEnvironment(file);
  // The branches follow the order of precedence, so driveCSource names the source that won.
  if (driveOption) {
    std::error_code ec;
    start.drives.roots['C' - 'A'] = fs::absolute(*driveOption, ec);
    start.driveCSource = "--drive";
  } else if (!variable(env, "KELVOR_DRIVE_C").empty()) {
    start.driveCSource = "KELVOR_DRIVE_C";
  } else if (start.settings.roots['C' - 'A']) {
    start.driveCSource = file.string();
  } else {
    start.driveCSource = "the default: KELVOR_DRIVE_C is not set";
  }
  return start;
}

}  // namespace kelvor
