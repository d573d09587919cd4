/*
 * Turns LETTER=DIRECTORY lines into drive roots and gathers a reason for each line turned down.
 * Text and file go through the same takeLine, so both obey the same rules; fillUnmapped then
 * merges the result beneath roots set earlier.
 */
#include "machine/drive_settings.h"

namespace kelvor {

namespace fs = std::filesystem;

namespace {

// The reason a line is not taken, or empty when it was.
std::string takeLine(DriveSettings& s, std::string_view line) {
  // The first '=' divides the line, so `D=/srv/a=b` names the directory /srv/a=b.
  size_t eq = line.find('=');
  if (eq == std::string_view::npos) return "no '=' (LETTER=DIRECTORY expected)";
  std::string_view name = trimmedSetting(line.substr(0, eq));
  std::string_view dir = trimmedSetting(line.substr(eq + 1));
  if (name.size() != 1 || !((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')))
    return "\"" + std::string(name) + "\" is no drive letter";
  // Clearing this bit turns 'c' (0x63) into 'C' (0x43); it holds only for letters, which the test
  // above ensures.
  char letter = static_cast<char>(name[0] & ~0x20);
  if (dir.empty()) return "drive " + std::string(1, letter) + " has no directory";
  if (holdsControl(dir)) return "the directory of drive " + std::string(1, letter) + " holds a control character";
  if (dir.front() != '/') return "the directory of drive " + std::string(1, letter) + " is not an absolute path";
  std::optional<fs::path>& root = s.roots[letter - 'A'];
  if (root) return "drive " + std::string(1, letter) + " given again (the first line stands)";
  // Written only after every test, so a rejected line leaves its letter free for a later one.
  root = fs::path(std::string(dir));
  return "";
}

}  // namespace

DriveSettings parseDriveSettings(std::string_view text) {
  DriveSettings s;
  s.problems = settingsLines(text, [&s](std::string_view line) { return takeLine(s, line); });
  return s;
}

DriveSettings readDriveSettings(const fs::path& file) {
  DriveSettings s;
  s.problems = takeSettingsFile(file, [&s](std::string_view line) { return takeLine(s, line); });
  return s;
}

void fillUnmapped(DriveRoots& roots, const DriveSettings& s) {
  for (size_t i = 0; i < roots.size(); ++i)
    if (!roots[i]) roots[i] = s.roots[i];
}

}  // namespace kelvor
