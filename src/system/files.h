// Record files and text files of the DOS drives. A file operation that the
// callers do not guard ends the program with the platform's message. A name
// that is there but is no ordinary file (a directory, a pipe) cannot be
// opened: reading or writing it ends the program with "Permission denied".
#pragma once
#include <sys/types.h>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include "machine/machine.h"
#include "system/drive_files.h"

namespace kelvor {

// "File not found", "Path not found", ... for a DOS error number.
std::string dosMessage(int dosError);
[[noreturn]] void fatalDos(int dosError);

// The file's length in bytes, or -1 when it does not exist.
int64_t fileLength(Machine& m, std::string_view name);
// Records of `length` bytes in the file; 0 for a missing file.
int64_t recordCount(Machine& m, std::string_view name, int length, Rounding r);
// Record n (from 1); nothing when it lies past the end of the file.
std::optional<std::string> readRecord(Machine& m, std::string_view name, int length, int64_t n);
// Reads a whole file (a missing one is fatal).
std::string readWholeFile(Machine& m, std::string_view name);
// Reads every record of `length` bytes, as recordCount counts them, in a few
// large reads under a shared lock (an append under way is never seen half
// done), and hands them to `use` a block of whole records at a time until it
// returns true. A short last record reads on as zeros. A missing file is fatal.
void scanRecords(Machine& m, std::string_view name, int length, Rounding r,
                 const std::function<bool(std::string_view records)>& use);
// Appends `record` as record count + 1, creating the file when absent. The
// count and the write happen under an exclusive lock, in one write, so that
// several Kelvors sharing one home lose, double or tear no record.
void appendRecord(Machine& m, std::string_view name, std::string_view record, Rounding r);
// Opens a record file as a writer does, creating it empty when absent.
void createIfAbsent(Machine& m, std::string_view name);
// Replaces a file whole (replaceIn, system/drive_files.h): a reader sees the
// old file or the new one, never a mix, and a power cut leaves one of them.
void replaceFile(Machine& m, std::string_view name, std::string_view data);
// Replaces a text file whole: lines each ended by CR LF, written to a new
// file that is renamed over the old one.
void replaceTextFile(Machine& m, std::string_view name, const std::vector<std::string>& lines);
// Reads the lines of a text file (CR LF, LF or CR end a line); nothing when missing.
std::optional<std::vector<std::string>> readTextLines(Machine& m, std::string_view name);
// The lines of a text as readTextLines splits them.
std::vector<std::string> textLines(std::string_view data);

// Whether the host directory `dir` is one of the group mode for this process.
bool groupModeIn(const std::string& dir);
// mkdir(2) of a host path with the mode above (set-group-ID kept in the
// group mode), for a drive being made. 0 or -1 and errno.
int makeDirectory(const std::string& path);

// Running set-group-ID, the group's files are safe only in directories that
// others cannot write (they could put a link or a file of their own in): the
// reason to refuse when drive C's root or C:\KELVOR is writable by others,
// is a link, or C:\KELVOR does not belong to the installation group (a
// drive of the user's own making, named in the environment), else empty.
// Every later path through drive C is checked so again (machine/drives.h).
// Without set-group-ID always empty.
std::string groupModeProblem(const Drives& d);
// Whether this process runs set-group-ID for a user who has not the group of
// their own (neither root nor a member): what it does must be earned by a password.
bool groupBorrowed();

// Left-aligned, blank-padded, cut to the width.
std::string field(std::string_view text, size_t width);
std::string upperCase(std::string_view text);
std::string trimRight(std::string_view text);

}  // namespace kelvor
