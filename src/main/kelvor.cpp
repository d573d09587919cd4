// kelvor: the shell on the real terminal. Apart from --version and --help it
// takes no arguments (a login shell's "-c COMMAND" is ignored, never run);
// drives come from the environment (KELVOR_DRIVE_C and the like), then the
// drive settings file (see machine/drive_choice.h for a set-group-ID run).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "app/run.h"
#include "machine/drive_choice.h"
#include "machine/host/host_backend.h"
#include "machine/host/screen_text.h"
#include "machine/machine.h"
#include "machine/screen_settings.h"
#include "system/files.h"
#include "system/program_start.h"
#include "system/syslog_sink.h"

namespace {

namespace fs = std::filesystem;

const char* const kHelp =
    "Usage: kelvor\n"
    "       kelvor --version | --help\n"
    "\n"
    "A menu and access-control shell for text terminals of at least 80x25: a password\n"
    "login with security levels, a main screen with hot keys, menus of programs, logs.\n"
    "Any other argument (a login shell's -c COMMAND) is ignored, never run.\n"
    "\n"
    "Drive C is $KELVOR_DRIVE_C, else the C= line of /etc/kelvor/drives, else\n"
    "$XDG_DATA_HOME/kelvor/drive_c (~/.local/share/kelvor/drive_c). Drives D to Z:\n"
    "KELVOR_DRIVE_D and so on, else their lines in /etc/kelvor/drives. Kelvor keeps\n"
    "everything in C:\\KELVOR of drive C; kelvor-admin init DIR makes one.\n"
    "KELVOR_SETTINGS_DIR names another directory than /etc/kelvor for the settings.\n"
    "Installed set-group-ID and run by a user outside its group, kelvor takes the\n"
    "drives of /etc/kelvor/drives alone: a variable naming another is refused.\n"
    "\n"
    "See kelvor(1), kelvor-admin(8).\n";

// The demonstration's set-up script when this kelvor runs from a build in
// the source tree; none for an installed one.
std::string demoScript() {
  std::error_code ec;
  fs::path at = fs::read_symlink("/proc/self/exe", ec);
  for (int up = 0; !ec && up < 4 && at.has_parent_path() && at != at.parent_path(); ++up) {
    at = at.parent_path();
    std::error_code missing;
    if (fs::is_regular_file(at / "scripts" / "demo.sh", missing)) return (at / "scripts" / "demo.sh").string();
  }
  return "";
}

// What the user who sees a missing home can do about it: make one where
// they may write, else ask whoever may.
std::string howToMakeHome(const fs::path& root) {
  fs::path existing = root;
  std::error_code ec;
  while (!fs::exists(existing, ec) && existing.has_parent_path() && existing != existing.parent_path())
    existing = existing.parent_path();
  if (kelvor::groupBorrowed() || ::access(existing.c_str(), W_OK) != 0)
    return "Its administrator makes one with 'kelvor-admin init'" +
           std::string(kelvor::groupBorrowed() ? "." : "; or point KELVOR_DRIVE_C at a Kelvor drive of your own.");
  std::string how = "Make a Kelvor drive there with 'kelvor-admin init " + root.string() +
                    "' (with --demo, one with users and a menu to try), or point KELVOR_DRIVE_C at one";
  std::string demo = demoScript();
  return how + (demo.empty() ? "." : "; or try the demo set-up: " + demo + ".");
}

// After a fatal end that DOS words for a missing path or file: which part of
// the Kelvor home on drive C the host lacks, and how to make one. Empty when
// the home is whole (the fatal end concerned something else).
std::string missingHomeHint(const kelvor::Drives& d, const std::string& source) {
  const fs::path root = d.roots['C' - 'A'].value_or(fs::path());
  const std::string how = howToMakeHome(root);
  const std::string drive = "drive C is " + root.string() + " (" + source + ")";
  std::error_code ec;
  if (!fs::is_directory(root, ec)) return "kelvor: " + drive + ", which is not a directory. " + how;
  kelvor::Resolved home = kelvor::resolveDos(d, "C:\\KELVOR");
  if (!home.exists || !fs::is_directory(home.host, ec))
    return "kelvor: " + drive + ", which has no directory KELVOR, the Kelvor home. " + how;
  kelvor::Resolved dates = kelvor::resolveDos(d, "C:\\KELVOR\\DATES.LOG");
  if (!dates.exists || !fs::is_regular_file(dates.host, ec))
    return "kelvor: " + (home.host / "DATES.LOG").string() +
           " is missing (two lines, the dates of the last event and the last purge, MM-DD-YYYY). " + how;
  return "";
}

bool missingFileOrPath(const std::string& message) {
  return message == "Path not found" || message == "File not found";
}

}  // namespace

int main(int argc, char** argv) {
  // Whatever follows (a login shell's -c COMMAND) is never run.
  const char* first = argc >= 2 ? argv[1] : nullptr;
  if (std::optional<int> answered = kelvor::helpOrVersion("kelvor", KELVOR_VERSION, kHelp, first)) return *answered;
  // Before anything else: a set-group-ID run may be refused its drives.
  const kelvor::DriveStart start = kelvor::terminalDrives("kelvor");
  if (!start.refusal.empty()) return 1;
  try {
    kelvor::HostBackend backend;
    kelvor::Machine m(backend);
    m.drives = start.drives;
    m.env = kelvor::processEnvironment();
    // The programs Kelvor starts run in other directories and find the
    // drives through these variables: a relative or defaulted drive C must
    // reach them as the directory Kelvor uses.
    for (char l = 'A'; l <= 'Z'; ++l) {
      std::optional<fs::path>& root = m.drives.roots[l - 'A'];
      if (!root) continue;
      std::error_code ec;
      fs::path absolute = fs::absolute(*root, ec);
      if (!ec) root = absolute;
      m.env[std::string("KELVOR_DRIVE_") + l] = root->string();
    }
    // Read before the screen is taken; what is wrong with them is said after.
    const kelvor::SyslogSettings syslog = kelvor::programSyslog(start.settingsDir);
    const kelvor::ScreenSettings screen =
        kelvor::screenSettings(m.env, kelvor::readScreenSettings(start.settingsDir / "screen"));
    m.video.cursorFollows = screen.cursorFollows;
    kelvor::RunResult result;
    try {
      result = kelvor::runKelvor(m, syslog, true);
    } catch (const kelvor::ProgramExit& e) {
      result = kelvor::RunResult{e.code, e.message};
    } catch (const kelvor::Terminated& t) {
      result = kelvor::RunResult{128 + t.signal, ""};
    }
    backend.restore();
    // Killed, or the terminal went away: nobody is there to read the screen.
    if (!m.pendingSignal) std::fputs(kelvor::screenText(m.video, kelvor::localeIsUtf8()).c_str(), stdout);
    std::fflush(stdout);
    if (!result.message.empty()) std::fprintf(stderr, "%s\n", result.message.c_str());
    const std::string settingsFile = (start.settingsDir / "drives").string();
    for (const std::string& p : start.settings.problems)
      std::fprintf(stderr, "kelvor: %s: %s; not taken\n", settingsFile.c_str(), p.c_str());
    for (const std::string& p : syslog.problems) std::fprintf(stderr, "kelvor: %s; not taken\n", p.c_str());
    for (const std::string& p : screen.problems) std::fprintf(stderr, "kelvor: %s; not taken\n", p.c_str());
    if (missingFileOrPath(result.message)) {
      std::string hint = missingHomeHint(m.drives, start.driveCSource);
      if (!hint.empty()) std::fprintf(stderr, "%s\n", hint.c_str());
    }
    return result.exitCode;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kelvor: %s\n", e.what());
    return 1;
  }
}
