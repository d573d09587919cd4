// The small settings files of /etc/kelvor (drives, screen, syslog): lines of
// text, blank lines and lines beginning with '#' saying nothing, each line
// handed to the reader of that file; and the variables of the environment
// that come before them.
#pragma once
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvor {

// What a reader makes of one line or value: the reason it is not taken, or
// empty when it was.
using TakeSetting = std::function<std::string(std::string_view)>;

// The text of a small settings file of /etc/kelvor. Nothing for a missing
// file (no problem); nothing and the reason for one that is no regular file,
// cannot be read or is too long to be a setting.
std::optional<std::string> readSettingsText(const std::filesystem::path& file, std::vector<std::string>& problems);
// Without the blanks, tabs and carriage return around it.
std::string_view trimmedSetting(std::string_view s);
// Hands each line of a settings text to `take`, trimmed, skipping blank lines
// and # comments; what `take` refuses comes back as "line N: why".
std::vector<std::string> settingsLines(std::string_view text, const TakeSetting& take);
// Reads `file` (readSettingsText) and hands its lines to `take`
// (settingsLines): the problems of both. A missing file hands nothing.
std::vector<std::string> takeSettingsFile(const std::filesystem::path& file, const TakeSetting& take);
// Hands the variable `name` of `env` to `take` when it is set and not empty;
// what `take` refuses is added to `problems` as "NAME: why".
void takeSettingVariable(const std::map<std::string, std::string>& env, const char* name,
                         std::vector<std::string>& problems, const TakeSetting& take);

// ASCII letters in lower case: names and words of the settings have no case.
std::string lowerSetting(std::string_view s);
// A control character (below 0x20, or 0x7F) makes a path unusable as a setting.
bool holdsControl(std::string_view s);

}  // namespace kelvor
