#include "machine/screen_settings.h"

#include <utility>

#include "machine/drive_settings.h"

namespace kelvor {

namespace {

std::string lowerCase(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The reason a value is not taken, or empty when it was.
std::string takeCursor(ScreenSettings& s, std::string_view value) {
  std::string v = lowerCase(value);
  if (v == "follow") {
    s.cursorFollows = true;
  } else if (v == "off") {
    s.cursorFollows = false;
  } else {
    return "\"" + std::string(value) + "\" is no cursor setting (follow or off)";
  }
  return "";
}

std::string takeLine(ScreenSettings& s, std::string_view line) {
  size_t eq = line.find('=');
  if (eq == std::string_view::npos) return "no '=' (NAME=VALUE expected)";
  std::string key = lowerCase(trimmedSetting(line.substr(0, eq)));
  if (key != "cursor") return "\"" + key + "\" is no setting (cursor)";
  return takeCursor(s, trimmedSetting(line.substr(eq + 1)));
}

}  // namespace

ScreenSettings parseScreenSettings(std::string_view text) {
  ScreenSettings s;
  s.problems = settingsLines(text, [&s](std::string_view line) { return takeLine(s, line); });
  return s;
}

ScreenSettings readScreenSettings(const std::filesystem::path& file) {
  std::vector<std::string> problems;
  std::optional<std::string> text = readSettingsText(file, problems);
  ScreenSettings s = text ? parseScreenSettings(*text) : ScreenSettings{};
  s.problems.insert(s.problems.end(), problems.begin(), problems.end());
  for (std::string& p : s.problems) p = file.string() + ": " + p;
  return s;
}

ScreenSettings screenSettings(const std::map<std::string, std::string>& env, ScreenSettings file) {
  ScreenSettings s = std::move(file);
  if (auto it = env.find("KELVOR_CURSOR"); it != env.end() && !it->second.empty()) {
    std::string why = takeCursor(s, trimmedSetting(it->second));
    if (!why.empty()) s.problems.push_back("KELVOR_CURSOR: " + why);
  }
  return s;
}

}  // namespace kelvor
