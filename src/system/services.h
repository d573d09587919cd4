// File, disk, keyboard and timing services. Each answers 0 for success and
// -1 for failure and never shows a message.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include "machine/machine.h"

namespace kelvor {

int changeDirectory(Machine& m, std::string_view name);
int deleteFile(Machine& m, std::string_view name);
int renameFile(Machine& m, std::string_view oldName, std::string_view newName);
int fileExists(Machine& m, std::string_view name);
void setFileAttributes(Machine& m, std::string_view name, int attributes);
// The DOS attribute byte of a file, or -1.
int fileAttributes(Machine& m, std::string_view name);
void selectDrive(Machine& m, std::string_view drive);
// Free bytes of the drive named by the first character (an upper-case letter); -1 on failure.
int32_t diskFreeSpace(Machine& m, std::string_view drive);
int keyAvailable(Machine& m);
// Waits for a key; stores the character code (or the scan code of an
// extended key) in text[0]; 0 for an ordinary key, -1 for an extended one.
int readKey(Machine& m, std::string& text);
// Reads one key as DOS 07h delivers it in two reads: ordinary keys as their
// code, extended keys as a KeyCode below 0. Waits for it.
KeyCode waitKey(Machine& m);
void waitSeconds(Machine& m, unsigned seconds);
void waitTicks(Machine& m, int ticks);
void disablePrintScreen(Machine& m);
void enablePrintScreen(Machine& m);

// Free space a drive must have before a log record is written.
constexpr int32_t kLogSpaceNeeded = 2050;

}  // namespace kelvor
