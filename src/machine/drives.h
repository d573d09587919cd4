// Drive letters mapped onto host directories, with DOS path resolution.
// No DOS path ever reaches outside its drive's directory: `..` stops at the
// root, and a symbolic link counts only while it stays on the drive. The one
// exception is a last component that links to a file off the drive (an
// administrator's link to a host program, such as C:\COMMAND.COM to a
// shell): it resolves, marked `offDrive`, to be run but never read or written.
#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "machine/drive_settings.h"

namespace kelvor {

namespace doserr {
constexpr int FileNotFound = 2, PathNotFound = 3, AccessDenied = 5, NotEnoughMemory = 8, BadFormat = 11,
              InvalidDrive = 15;
}

struct Resolved {
  std::filesystem::path host;  // the host path (the last component may not exist yet)
  bool exists = false;
  int error = 0;               // DOS error when the path cannot be resolved: 2, 3 or 15
  char drive = 'C';
  bool offDrive = false;       // a link to a file off the drive (see above)
};

struct Drives {
  std::array<std::optional<std::filesystem::path>, 26> roots{};
  // Current directory of each drive, in DOS form without drive and leading
  // backslash ("KELVOR\SUB"); empty for the root.
  std::array<std::string, 26> cwd{};
  char current = 'C';

  bool mapped(char letter) const;
  // Maps every KELVOR_DRIVE_<L> of the environment, then what the settings
  // file names for the others; drive C falls back to
  // $XDG_DATA_HOME/kelvor/drive_c (or ~/.local/share/kelvor/drive_c).
  void mapFromEnvironment(const std::filesystem::path& settings = kDriveSettingsFile);
};

// A name as callers hand it to DOS, without the zero character(s) that end it.
std::string_view stripZero(std::string_view name);
// Resolves a DOS name against the drives (letter case ignored, an exact
// match first). A missing last component resolves with exists = false.
Resolved resolveDos(const Drives& d, std::string_view dosPath);
// Changes the current directory of the drive named in the path (DOS 3Bh).
int changeDir(Drives& d, std::string_view dosPath);  // 0 or DOS error
// DOS form of the current directory of drive `letter`: "\KELVOR".
std::string currentDirText(const Drives& d, char letter);

}  // namespace kelvor
