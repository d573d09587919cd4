#include "machine/drive_settings.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <system_error>
#include <utility>

namespace kelvor {

namespace fs = std::filesystem;

namespace {

// Larger than any list of settings needs; a bigger file is no setting.
constexpr std::uintmax_t kMaxSettingsBytes = 64 * 1024;

bool hasControl(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return true;
  return false;
}

// The reason a line is not taken, or empty when it was.
std::string takeLine(DriveSettings& s, std::string_view line) {
  size_t eq = line.find('=');
  if (eq == std::string_view::npos) return "no '=' (LETTER=DIRECTORY expected)";
  std::string_view name = trimmedSetting(line.substr(0, eq));
  std::string_view dir = trimmedSetting(line.substr(eq + 1));
  if (name.size() != 1 || !((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')))
    return "\"" + std::string(name) + "\" is no drive letter";
  char letter = static_cast<char>(name[0] & ~0x20);
  if (dir.empty()) return "drive " + std::string(1, letter) + " has no directory";
  if (hasControl(dir)) return "the directory of drive " + std::string(1, letter) + " holds a control character";
  if (dir.front() != '/') return "the directory of drive " + std::string(1, letter) + " is not an absolute path";
  std::optional<fs::path>& root = s.roots[letter - 'A'];
  if (root) return "drive " + std::string(1, letter) + " given again (the first line stands)";
  root = fs::path(std::string(dir));
  return "";
}

}  // namespace

DriveSettings parseDriveSettings(std::string_view text) {
  DriveSettings s;
  s.problems = settingsLines(text, [&s](std::string_view line) { return takeLine(s, line); });
  return s;
}

std::string_view trimmedSetting(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

std::vector<std::string> settingsLines(std::string_view text, const std::function<std::string(std::string_view)>& take) {
  std::vector<std::string> problems;
  size_t start = 0;
  for (int number = 1; start < text.size(); ++number) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = trimmedSetting(text.substr(start, end - start));
    start = end + 1;
    if (line.empty() || line.front() == '#') continue;
    std::string why = take(line);
    if (!why.empty()) problems.push_back("line " + std::to_string(number) + ": " + why);
  }
  return problems;
}

std::optional<std::string> readSettingsText(const fs::path& file, std::vector<std::string>& problems) {
  std::error_code ec;
  fs::file_status st = fs::status(file, ec);
  if (st.type() == fs::file_type::not_found) return std::nullopt;
  if (ec || st.type() != fs::file_type::regular) {
    problems.push_back("not a regular file");
    return std::nullopt;
  }
  std::uintmax_t size = fs::file_size(file, ec);
  if (ec || size > kMaxSettingsBytes) {
    problems.push_back(ec ? "cannot be read" : "longer than a setting can be");
    return std::nullopt;
  }
  std::ifstream in(file, std::ios::binary);
  if (!in.is_open()) {
    problems.push_back("cannot be read");
    return std::nullopt;
  }
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The file may have grown since its size was taken.
  if (text.size() > kMaxSettingsBytes) {
    problems.push_back("longer than a setting can be");
    return std::nullopt;
  }
  return text;
}

DriveSettings readDriveSettings(const fs::path& file) {
  std::vector<std::string> problems;
  std::optional<std::string> text = readSettingsText(file, problems);
  if (!text) {
    DriveSettings none;
    none.problems = std::move(problems);
    return none;
  }
  return parseDriveSettings(*text);
}

void fillUnmapped(DriveRoots& roots, const DriveSettings& s) {
  for (size_t i = 0; i < roots.size(); ++i)
    if (!roots[i]) roots[i] = s.roots[i];
}

}  // namespace kelvor
