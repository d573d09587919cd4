/*
 * Reads a small settings text and offers its lines, or an environment value, to a callback that
 * answers with a reason when it refuses. takeSettingsFile joins the two halves: readSettingsText
 * fetches the text within a size limit, and settingsLines cuts it up and numbers the refusals.
 */
#include "machine/settings_file.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <system_error>

namespace kelvor {

namespace fs = std::filesystem;

namespace {

// Larger than any list of settings needs; a bigger file is no setting.
constexpr std::uintmax_t kMaxSettingsBytes = 64 * 1024;

}  // namespace

// The result points into the caller's text and must not outlive it.
std::string_view trimmedSetting(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

std::vector<std::string> settingsLines(std::string_view text, const TakeSetting& take) {
  std::vector<std::string> problems;
  size_t start = 0;
  for (int number = 1; start < text.size(); ++number) {
    size_t end = text.find('\n', start);
    // Without a final newline the last line ends at size(); start then becomes size() + 1, which
    // ends the loop.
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
  // Tested before ec, because status() can set ec for a missing file too, and that would be
  // reported as a problem.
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

std::vector<std::string> takeSettingsFile(const fs::path& file, const TakeSetting& take) {
  std::vector<std::string> problems;
  // Once the text has been read, `problems` is still empty, so returning only the list from
  // settingsLines loses nothing.
  if (std::optional<std::string> text = readSettingsText(file, problems)) return settingsLines(*text, take);
  return problems;
}

void takeSettingVariable(const std::map<std::string, std::string>& env, const char* name,
                         std::vector<std::string>& problems, const TakeSetting& take) {
  auto it = env.find(name);
  if (it == env.end() || it->second.empty()) return;
  std::string why = take(it->second);
  if (!why.empty()) problems.push_back(std::string(name) + ": " + why);
}

std::string lowerSetting(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool holdsControl(std::string_view s) {
  // Where char is signed, bytes from 0x80 up are negative; without the cast they would pass as
  // below 0x20 and UTF-8 paths would count as holding controls.
  for (char c : s)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return true;
  return false;
}

}  // namespace kelvor
