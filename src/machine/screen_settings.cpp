/*
 * Fills a ScreenSettings from lines of text and from one environment variable. The two functions
 * that take text differ in where it comes from; both pass each line through takeLine to
 * takeCursor. screenSettings then applies the variable on top of the file's result, so it must be
 * given that result to override it.
 */
#include "machine/screen_settings.h"

#include <utility>

#include "machine/settings_file.h"

namespace kelvor {

namespace {

// The reason a value is not taken, or empty when it was.
std::string takeCursor(ScreenSettings& s, std::string_view value) {
  std::string v = lowerSetting(value);
  if (v == "follow") {
    s.cursorFollows = true;
  } else if (v == "off") {
    s.cursorFollows = false;
  } else {
    // Refused before cursorFollows is touched, so an earlier valid line still holds.
    return "\"" + std::string(value) + "\" is no cursor setting (follow or off)";
  }
  return "";
}

std::string takeLine(ScreenSettings& s, std::string_view line) {
  size_t eq = line.find('=');
  if (eq == std::string_view::npos) return "no '=' (NAME=VALUE expected)";
  std::string key = lowerSetting(trimmedSetting(line.substr(0, eq)));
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
  ScreenSettings s;
  s.problems = takeSettingsFile(file, [&s](std::string_view line) { return takeLine(s, line); });
  for (std::string& p : s.problems) p = file.string() + ": " + p;
  return s;
}

ScreenSettings screenSettings(const std::map<std::string, std::string>& env, ScreenSettings file) {
  ScreenSettings s = std::move(file);
  // A refused value leaves the file's choice standing, and its problem follows the file's in the
  // list.
  takeSettingVariable(env, "KELVOR_CURSOR", s.problems,
                      [&s](std::string_view value) { return takeCursor(s, trimmedSetting(value)); });
  return s;
}

}  // namespace kelvor
