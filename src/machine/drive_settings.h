// The system setting of where drives live, for an installed Kelvor: a file of
// lines LETTER=DIRECTORY (blank lines and lines beginning with '#' say
// nothing). The environment's KELVOR_DRIVE_<L> comes first; the file fills in
// what the environment leaves unmapped.
#pragma once
#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "machine/settings_file.h"

namespace kelvor {

inline constexpr const char* kDriveSettingsFile = "/etc/kelvor/drives";

using DriveRoots = std::array<std::optional<std::filesystem::path>, 26>;

struct DriveSettings {
  DriveRoots roots{};
  // One text for each line that was not taken ("line 3: ..."), in file order.
  std::vector<std::string> problems;
};

// The settings in a file's text. A line is taken only when it is whole: a
// letter, '=', an absolute directory; blanks around the parts do not count.
// A letter given twice keeps its first directory.
DriveSettings parseDriveSettings(std::string_view text);

// Reads and parses `file`. A missing file sets nothing and is no problem; one
// that is no regular file, cannot be read or is too long to be a setting sets
// nothing and says why.
DriveSettings readDriveSettings(const std::filesystem::path& file);

// Gives each drive that `roots` leaves unmapped the directory the settings name.
void fillUnmapped(DriveRoots& roots, const DriveSettings& s);

}  // namespace kelvor
