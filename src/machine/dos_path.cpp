/*
 * Takes DOS paths apart by text alone, without touching the disk; the results are views into the
 * caller's string, which must outlive them.
 */
#include "machine/dos_path.h"

namespace kelvor {

DosPath splitDosPath(std::string_view path, char fallbackDrive) {
  DosPath p;
  p.drive = fallbackDrive;
  if (path.size() >= 2 && path[1] == ':') {
    char l = path[0];
    p.drive = l >= 'a' && l <= 'z' ? static_cast<char>(l - 32) : l;
    path.remove_prefix(2);
  }
  p.rest = path;
  // Tested after the drive is cut off: `c:X` is relative on drive C, `c:\X` absolute.
  p.absolute = !path.empty() && (path[0] == '\\' || path[0] == '/');
  p.names = dosPathNames(path);
  return p;
}

std::vector<std::string_view> dosPathNames(std::string_view path) {
  std::vector<std::string_view> names;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find_first_of("\\/", start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view name = path.substr(start, end - start);
    start = end + 1;
    // `\A\\.\B\` yields A and B.
    if (!name.empty() && name != ".") names.push_back(name);
  }
  return names;
}

}  // namespace kelvor
