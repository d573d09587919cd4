// Drive letters mapped onto host directories, with DOS path resolution.
// No DOS path ever reaches outside its drive's directory: `..` stops at the
// root, and a symbolic link counts only while it stays on the drive. The one
// exception is a last component that links to a file off the drive (an
// administrator's link to a host program, such as C:\COMMAND.COM to a
// shell): it resolves, marked `offDrive`, to be run but never read or written.
//
// Paths are reached through descriptors, never through a host path opened
// again: each component is opened in the directory held before it, a link
// is followed beneath the drive root's descriptor (openat2 RESOLVE_BENEATH,
// or a walk of our own where the kernel lacks it), and what the caller gets
// is the opened file and its directory. Whoever swaps a name for a link
// meanwhile gets the open refused, never a file off the drive.
#pragma once
#include <fcntl.h>
#include <sys/types.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "machine/descriptor.h"
#include "machine/dos_error.h"
#include "machine/drive_settings.h"

namespace kelvor {

struct Resolved {
  std::filesystem::path host;  // the host path (the last component may not exist yet)
  bool exists = false;
  int error = 0;  // DOS error when the path cannot be resolved: 2, 3 or 15
  char drive = 'C';
  bool offDrive = false;  // a link to a file off the drive (see above)
};

// One host directory as last listed: the real name of each entry under its
// name in capitals (the first in the directory's order when several differ
// only in letter case), and what identified the directory then.
struct DirListing {
  dev_t dev = 0;
  ino_t ino = 0;
  timespec mtime{}, ctime{};
  bool settled = false;  // read well after the directory's last change
  struct Name {
    std::string real;
    bool several = false;  // other entries differ from it only in letter case
  };
  std::unordered_map<std::string, Name> byUpperName;
};

// Listings of the host directories in which a name was looked up in another
// letter case than its own, so that such a look-up reads no whole directory
// while the directory stays as it was. Each look-up checks the directory's
// identity and times first: a change by anyone (this Kelvor, another one, any
// other program) is seen by the next look-up.
struct DirCache {
  std::unordered_map<std::string, DirListing> dirs;  // by host path
  // A listing read this soon after the directory last changed could miss a
  // later change made within the same tick of the file system's clock (or
  // its two seconds on FAT): it is not trusted, and read again next time.
  std::chrono::nanoseconds settle = std::chrono::seconds(2);
  int64_t reads = 0;  // directories listed so far
};

struct Drives {
  std::array<std::optional<std::filesystem::path>, 26> roots{};
  // Current directory of each drive, in DOS form without drive and leading
  // backslash ("KELVOR\SUB"); empty for the root.
  std::array<std::string, 26> cwd{};
  char current = 'C';
  // Only speeds look-ups up; resolving with a const Drives still fills it.
  mutable DirCache listings;

  bool mapped(char letter) const;
  // Maps every KELVOR_DRIVE_<L> of the environment, then what the settings
  // file names for the others; drive C falls back to
  // $XDG_DATA_HOME/kelvor/drive_c (or ~/.local/share/kelvor/drive_c).
  void mapFromEnvironment(const std::filesystem::path& settings = kDriveSettingsFile);
};

// What a DOS path is reached for.
enum class Reach {
  // To read or write: C:\KELVOR and everything in it are reached through no
  // link at all; elsewhere links that stay on the drive are followed.
  Data,
  // To run or look at: links that stay on the drive, in C:\KELVOR too, and a
  // last component that links to a file off the drive (opened O_PATH only,
  // marked offDrive).
  Program,
};

// A DOS path reached through descriptors.
struct Reached {
  char drive = 'C';
  // 0; FileNotFound when only the last component is missing (`dir` and `name`
  // then say where a new file goes); PathNotFound, AccessDenied (a link where
  // none may be, an off-drive file to read or write), InvalidDrive; or the
  // DOS error of the open that failed (`sysError` holds its errno).
  int error = 0;
  int sysError = 0;
  Descriptor dir;        // the directory the last component lies in (O_PATH)
  std::string name;      // the last component's host name in `dir`; "." for a drive's root
  Descriptor file;       // the last component opened with the caller's flags
  bool created = false;  // `file` was made by this open
  bool offDrive = false;
  std::filesystem::path host;  // the host path as walked: for messages and forgetListing
  std::string refused;         // why drive C is refused to a set-group-ID run (see below), else empty
};

// Reaches a DOS path and opens its last component with `flags` (O_PATH when
// only its descriptor is wanted; O_CLOEXEC and O_NOCTTY are always added).
// With O_CREAT a missing last component is made with `mode` (never through a
// link, never over a name made meanwhile unless O_EXCL is asked); an existing
// one is opened as it is.
Reached reachDos(const Drives& d, std::string_view dosPath, int flags = O_PATH, Reach how = Reach::Data,
                 mode_t mode = 0660);
// Running set-group-ID, drive C is reached only while others cannot write
// its root or C:\KELVOR, and C:\KELVOR, never a link, belongs to the group
// this process runs with: checked by fstat of the very descriptors each
// path is reached through, so that what was checked is what is used. A path
// refused so has AccessDenied and the reason in `refused`.
// For tests: resolve as on a kernel without openat2 (true) or as this one does.
void useOwnWalkForTests(bool own);

// A name as callers hand it to DOS, without the zero character(s) that end it.
std::string_view stripZero(std::string_view name);
// Resolves a DOS name against the drives (letter case ignored, an exact
// match first), as reachDos does for Reach::Program. A missing last
// component resolves with exists = false. The host path is for messages and
// for callers not yet moved to descriptors: opening it again by name is
// open to a swap of its components.
Resolved resolveDos(const Drives& d, std::string_view dosPath);
// This Kelvor changed the directory holding `host` (made, renamed or deleted
// an entry): its listing is read afresh at the next look-up.
void forgetListing(const Drives& d, const std::filesystem::path& host);
// Changes the current directory of the drive named in the path (DOS 3Bh).
int changeDir(Drives& d, std::string_view dosPath);  // 0 or DOS error
// DOS form of the current directory of drive `letter`: "\KELVOR".
std::string currentDirText(const Drives& d, char letter);

}  // namespace kelvor
