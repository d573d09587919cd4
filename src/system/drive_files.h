// The file toolkit of the drives. Every open, creation, rename, removal and
// lock of a drive file goes through descriptors (reachDos, machine/drives.h):
// the file as it was reached and the directory held for it, never a host
// path opened again. A file is replaced whole by a new one renamed over it
// within the held directory; a record is appended in one write under an
// exclusive lock.
#pragma once
#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>

#include "machine/drives.h"

namespace kelvor {

enum class Rounding { Down, Nearest };

// Creating files. Nothing Kelvor or its companions make is ever readable by
// others, whatever the umask: files are rw for owner and group at most. In
// the group mode (the directory hands its group down with set-group-ID, or
// this process runs set-group-ID) a new file is rw for owner and group
// exactly, so that another user's Kelvor of the same group can append to it.
constexpr mode_t kFileMode = 0660;
constexpr mode_t kDirectoryMode = 0770;
// The permission bits a new file or directory gets.
mode_t createdMode(mode_t umask, bool groupMode, bool directory = false);
// Whether the held directory `dirFd` is one of the group mode for this process.
bool groupModeAt(int dirFd);

// Reaches a drive file for Kelvor's own use (Reach::Data) and opens it with
// `flags`; O_CREAT makes it when absent, with the mode above.
Reached openDriveFile(const Drives& d, std::string_view dosName, int flags);
// Opens a drive file and takes its flock, again and again until the lock is
// held on the file the name still leads to: a replace renames a new file
// over the old one, and a lock won on the old one is no lock at all.
Reached lockDriveFile(const Drives& d, std::string_view dosName, int flags, bool exclusive);
// flock through interruptions; false (errno set) on any other failure.
bool lockFile(int fd, int how);
// Opens the entry `name` of the held directory `dirFd` with `flags`, never
// through a link (O_NOFOLLOW); with O_CREAT a missing one is made, and only
// a file made so gets the mode above. -1 and errno as openat's.
int openIn(int dirFd, const std::string& name, int flags);

// Writes all of `data` at offset `at` of `fd`, through short writes and
// interruptions; false on an error (a full disk among them), errno set.
bool writeAll(int fd, std::string_view data, off_t at);
// Reads the whole file from its start; false on an error, errno set.
bool readAll(int fd, std::string& out);

// Appends `record` as record count + 1 of the file `fd`, whose exclusive lock
// the caller holds: the count rounded as `r` says, the record in one write,
// so that a piece left by a write that never finished is written over.
// False on an error, errno set.
bool appendLocked(int fd, std::string_view record, Rounding r);

// Replaces the file `name` of the held directory `dirFd` whole: the bytes go
// to a new file beside it, which is fsynced, renamed over the old one, and
// the directory fsynced, so that a reader sees the old file or the new one,
// never a mix, and a power cut leaves one of them whole. False on an error,
// errno set, the old file intact.
bool replaceIn(int dirFd, const std::string& name, std::string_view data);
// Makes the directory `name` in the held directory `dirFd` (set-group-ID
// kept in the group mode). 0, or -1 and errno.
int makeDirectoryIn(int dirFd, const std::string& name);

// Programs an administrator puts on the drive are run by the kiosk user,
// who has only the bits of others: their directories and files are 0755
// exactly, whatever the umask.
constexpr mode_t kProgramMode = 0755;
// Makes the directory `name` in the held directory `dirFd` with kProgramMode.
// 0, or -1 and errno (EEXIST when the name is taken).
int makeProgramDirectoryIn(int dirFd, const std::string& name);
// Puts a new file `name` holding `data` with kProgramMode into the held
// directory `dirFd`: written whole beside it, then renamed to its name only
// while that name is free, so that nobody runs it half-written and nothing
// there is replaced. False (errno set; EEXIST when the name is taken) on an
// error, nothing left behind.
bool placeProgramIn(int dirFd, const std::string& name, std::string_view data);

// For tests: told each step of a replace ("write NAME", "fsync NAME",
// "rename NAME NAME", "fsync directory").
extern std::function<void(const std::string& step)> fileStepsForTests;

}  // namespace kelvor
