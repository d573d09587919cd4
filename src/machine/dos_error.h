// DOS error numbers, and the one that stands for a Linux errno.
#pragma once

namespace kelvor {

namespace doserr {
constexpr int FileNotFound = 2, PathNotFound = 3, TooManyOpenFiles = 4, AccessDenied = 5, InvalidHandle = 6,
              NotEnoughMemory = 8, BadFormat = 11, InvalidDrive = 15, GeneralFailure = 31;
// The codes of the error box and of the messages a failed file operation
// ends the program with, numbered as the DOS program's run-time library
// numbered them.
constexpr int FileMissing = 53, DiskFull = 61, PastEndOfFile = 62;
}  // namespace doserr

// Every file operation maps errno through this one table: a full disk, a
// quota or a file-size limit is DiskFull wherever it happens.
int dosErrorOf(int err);

}  // namespace kelvor
