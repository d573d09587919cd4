// A DOS path taken apart, the one way both the drives and the scenario
// runner read one: `X:` names the drive, `\` and `/` separate the names.
#pragma once
#include <string_view>
#include <vector>

namespace kelvor {

struct DosPath {
  char drive = 'C';       // in capitals when named, else the caller's fallback; not checked to be a letter
  std::string_view rest;  // what follows the drive's colon: the whole path when it names no drive
  bool absolute = false;  // `rest` starts at the root
  // The names of `rest` in order; empty ones and `.` are left out. `..` stays
  // a name: whether it is the parent or refused is the caller's business.
  std::vector<std::string_view> names;
};

DosPath splitDosPath(std::string_view path, char fallbackDrive);
// The names alone, for a path that names no drive (a current directory).
std::vector<std::string_view> dosPathNames(std::string_view path);

}  // namespace kelvor
