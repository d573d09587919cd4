// The setting of the screen for a screen reader or a braille display: the
// cursor follows what is chosen (the highlighted entry of a menu, the field
// being edited, the first character of a message box), so that the reader,
// which reads where the cursor is, reads it. The screens themselves stay as
// they are. /etc/kelvor/screen holds "cursor=follow" or "cursor=off"
// (blank lines and lines beginning with '#' say nothing; a later line wins);
// KELVOR_CURSOR in the environment comes first.
#pragma once
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace kelvor {

struct ScreenSettings {
  bool cursorFollows = false;
  // One text for each setting not taken ("line 2: ...", "KELVOR_CURSOR: ...").
  std::vector<std::string> problems;
};

ScreenSettings parseScreenSettings(std::string_view text);
// A missing file sets nothing; the file's name goes in front of its problems.
ScreenSettings readScreenSettings(const std::filesystem::path& file);
ScreenSettings screenSettings(const std::map<std::string, std::string>& env, ScreenSettings file);

}  // namespace kelvor
