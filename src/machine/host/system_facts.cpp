/*
 * Gathers facts about the Linux host into a SystemFacts: kernel version, ports, memory,
 * coprocessor, and the size and label of the current drive's disk. measureLinuxFacts asks uname
 * and statvfs itself and leaves the rest to helpers that read /dev, /sys and /proc. A source that
 * cannot be read is not reported: counts come back 0, strings empty, and the fields filled from
 * uname and statvfs keep their defaults.
 */
#include "machine/system_facts.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "machine/machine.h"

namespace kelvor {

namespace fs = std::filesystem;

namespace {

// Directory entries whose names start with `prefix` followed by a digit.
int countNumbered(const fs::path& dir, std::string_view prefix) {
  // A directory that cannot be opened sets ec, so the loop does not start and the count is 0. With
  // the prefix "js", js0 counts and a bare js does not.
  int n = 0;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0 &&
        std::isdigit(static_cast<unsigned char>(name[prefix.size()])))
      ++n;
  }
  return n;
}

std::string firstLine(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

// The kernel makes ttyS nodes for UARTs that are not there; their type is 0.
int serialPorts() {
  int n = 0;
  std::error_code ec;
  for (fs::directory_iterator it("/sys/class/tty", ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    // An empty type means the file is missing or unreadable; such a port is left out too.
    if (name.rfind("ttyS", 0) == 0 && firstLine(it->path() / "type") != "0" && !firstLine(it->path() / "type").empty())
      ++n;
  }
  return n + countNumbered("/dev", "ttyUSB") + countNumbered("/dev", "ttyACM");
}

int64_t memoryKb() {
  std::ifstream in("/proc/meminfo");
  std::string key;
  int64_t value = 0;
  // From "MemFree: 2048 kB" this takes the key and 2048; ignore() then drops the unit up to the
  // newline, so that the next read starts on a key.
  while (in >> key >> value) {
    if (key == "MemTotal:") return value;
    in.ignore(1 << 16, '\n');
  }
  struct sysinfo si {};
  if (sysinfo(&si) != 0) return 0;
  return static_cast<int64_t>(si.totalram) * si.mem_unit / 1024;
}

// A floating-point unit: x86's "fpu" flag, ARM's "fp" feature.
bool coprocessor() {
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  while (std::getline(in, line)) {
    size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    // x86 puts tabs between key and colon, which must not become part of the key.
    std::string key = line.substr(0, line.find_first_of(" \t:"));
    if (key != "flags" && key != "Features") continue;
    std::istringstream words(line.substr(colon + 1));
    for (std::string w; words >> w;)
      if (w == "fpu" || w == "fp") return true;
  }
  return false;
}

// udev writes blanks and other odd bytes of a label as \xNN.
std::string decodeLabel(std::string_view name) {
  std::string out;
  for (size_t i = 0; i < name.size(); ++i) {
    // Both digits must be there before stoi sees them. "My\x20Disk" becomes "My Disk": i += 3 and
    // the loop's ++i pass all four bytes.
    if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x' &&
        std::isxdigit(static_cast<unsigned char>(name[i + 2])) &&
        std::isxdigit(static_cast<unsigned char>(name[i + 3]))) {
      out += static_cast<char>(std::stoi(std::string(name.substr(i + 2, 2)), nullptr, 16));
      i += 3;
    } else {
      out += name[i];
    }
  }
  return out;
}

// The label of the block device that holds `dir`, from udev's by-label links.
std::string diskLabel(const fs::path& dir) {
  struct stat st {};
  if (stat(dir.c_str(), &st) != 0) return "";
  std::error_code ec;
  for (fs::directory_iterator it("/dev/disk/by-label", ec), end; !ec && it != end; it.increment(ec)) {
    struct stat dev {};
    // stat follows the link to the device node, whose own number is st_rdev; the directory's
    // st_dev is the number of the device it lives on, so the two are compared crosswise.
    if (stat(it->path().c_str(), &dev) == 0 && S_ISBLK(dev.st_mode) && dev.st_rdev == st.st_dev)
      return decodeLabel(it->path().filename().string());
  }
  return "";
}

}  // namespace

SystemFacts measureLinuxFacts(const Machine& m) {
  SystemFacts f;
  struct utsname u {};
  if (uname(&u) == 0) {
    std::istringstream release(u.release);
    char dot = 0;
    release >> f.osMajor >> dot >> f.osMinor;
  }
  f.parallelPorts = countNumbered("/dev", "parport");
  f.serialPorts = serialPorts();
  f.gamePorts = countNumbered("/dev/input", "js");
  f.memoryKb = memoryKb();
  f.coprocessor = coprocessor();
  char d = m.drives.current;
  if (m.drives.mapped(d)) {
    const fs::path& root = *m.drives.roots[d - 'A'];
    struct statvfs sv {};
    if (statvfs(root.c_str(), &sv) == 0) {
      // Both counts are in units of f_frsize bytes: 1000 blocks of 4096 give 4096000.
      f.freeBytes = static_cast<int64_t>(sv.f_bavail) * static_cast<int64_t>(sv.f_frsize);
      f.totalBytes = static_cast<int64_t>(sv.f_blocks) * static_cast<int64_t>(sv.f_frsize);
    }
    f.diskLabel = diskLabel(root);
  }
  return f;
}

}  // namespace kelvor
