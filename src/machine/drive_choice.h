// Where a program of the installation finds its drives. Anyone may choose
// them (KELVOR_DRIVE_<L>, kelvor-admin's --drive, the XDG default, another
// settings directory) except a user who runs a set-group-ID program without
// having its group: the group's rights must serve only the drives the
// administrator named in /etc/kelvor/drives, so anything that would put
// another directory in their place refuses the start.
#pragma once
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "machine/drive_settings.h"
#include "machine/drives.h"

namespace kelvor {

inline constexpr const char* kSettingsDirectory = "/etc/kelvor";
// Names the directory that holds `drives` and `syslog` in place of
// /etc/kelvor: a trial installation, and every test, which must never read
// the machine's own settings.
inline constexpr const char* kSettingsDirectoryVariable = "KELVOR_SETTINGS_DIR";

using SettingsEnvironment = std::map<std::string, std::string>;

// $KELVOR_SETTINGS_DIR when set and not empty, else /etc/kelvor.
std::filesystem::path settingsDirectory(const SettingsEnvironment& env);

// Whether `chosen` (relative to the current directory when not absolute)
// names the directory `named`: the same path once `.`, `..` and a trailing
// slash are taken out. A link or a second name for it does not count.
bool namesDirectory(const std::filesystem::path& chosen, const std::filesystem::path& named);

// For a run that may take its drives only from /etc/kelvor/drives (`s`):
// why it is refused, empty when nothing in the environment or `driveOption`
// (kelvor-admin's --drive) chooses another directory and the settings name
// a drive C (the XDG default is never taken for it).
std::string outsiderDriveProblem(const SettingsEnvironment& env, const DriveSettings& s,
                                 const std::optional<std::string>& driveOption);

struct DriveStart {
  Drives drives;
  std::filesystem::path settingsDir;  // where `drives` and `syslog` were looked for
  DriveSettings settings;             // what the drives file said
  std::string driveCSource;           // where drive C came from, for messages: "KELVOR_DRIVE_C", ...
  std::string refusal;                // why the program must not start; empty when it may
};

// The drives of a start. `outsider`: set-group-ID for a user who has not the
// group (then only the settings of /etc/kelvor count, see above). Otherwise
// KELVOR_DRIVE_<L> of the process environment, then the drives file of the
// settings directory, then the XDG default for drive C; `driveOption`
// replaces drive C. Nothing on a drive is looked at.
DriveStart startDrives(const SettingsEnvironment& env, const std::optional<std::string>& driveOption, bool outsider);

}  // namespace kelvor
