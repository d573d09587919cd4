#include "executor/launch_cgroup.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <vector>

namespace kelvor {

namespace {

std::optional<std::string> readText(const char* name) {
  int fd = open(name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string text;
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
    if (n > 0) text.append(buf, static_cast<size_t>(n));
  close(fd);
  if (n < 0) return std::nullopt;
  return text;
}

std::vector<std::string_view> splitOn(std::string_view text, char sep) {
  std::vector<std::string_view> out;
  for (size_t at = 0;;) {
    size_t end = text.find(sep, at);
    out.push_back(text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
    if (end == std::string_view::npos) return out;
    at = end + 1;
  }
}

// mountinfo writes a blank, a tab, a newline and a backslash of a path as \040 and the like.
std::string unescapeMountPath(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '3' && s[i + 2] >= '0' && s[i + 2] <= '7' &&
        s[i + 3] >= '0' && s[i + 3] <= '7') {
      out += static_cast<char>((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0'));
      i += 3;
    } else {
      out += s[i];
    }
  }
  return out;
}

// The cgroups of Kelvors that were killed (SIGKILL gives no time to remove
// them) stay empty: removed when the pid in the name runs no more. One in
// use is never empty, and rmdir refuses it anyway.
void removeLeftCgroups(int parent) {
  int fd = openat(parent, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* d = fd >= 0 ? fdopendir(fd) : nullptr;
  if (!d) {
    if (fd >= 0) close(fd);
    return;
  }
  while (dirent* e = readdir(d)) {
    const char* name = e->d_name;
    if (std::strncmp(name, "kelvor-", 7) != 0) continue;
    const char* end = name + std::strlen(name);
    pid_t pid = 0;
    auto [at, ec] = std::from_chars(name + 7, end, pid);
    if (ec != std::errc() || at == end || *at != '-' || pid <= 0) continue;
    if (kill(pid, 0) != 0 && errno == ESRCH) unlinkat(parent, name, AT_REMOVEDIR);
  }
  closedir(d);
}

void closeFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

}  // namespace

std::optional<std::string> cgroupPathOf(std::string_view procCgroup) {
  for (std::string_view line : splitOn(procCgroup, '\n')) {
    if (line.substr(0, 3) != "0::") continue;
    std::string_view path = line.substr(3);
    if (path.empty() || path[0] != '/') return std::nullopt;
    return std::string(path);
  }
  return std::nullopt;
}

std::optional<std::string> cgroup2MountOf(std::string_view mountinfo) {
  for (std::string_view line : splitOn(mountinfo, '\n')) {
    size_t dash = line.find(" - ");
    if (dash == std::string_view::npos) continue;
    std::vector<std::string_view> before = splitOn(line.substr(0, dash), ' ');
    std::vector<std::string_view> after = splitOn(line.substr(dash + 3), ' ');
    // A mount of a cgroup below the root (a bind mount, another namespace's) holds only part of the tree.
    if (before.size() >= 5 && !after.empty() && after[0] == "cgroup2" && before[3] == "/")
      return unescapeMountPath(before[4]);
  }
  return std::nullopt;
}

bool makeLaunchCgroup(LaunchCgroup& c) {
  c = LaunchCgroup{};
  std::optional<std::string> own = readText("/proc/self/cgroup");
  std::optional<std::string> mounts = readText("/proc/self/mountinfo");
  std::optional<std::string> path = own ? cgroupPathOf(*own) : std::nullopt;
  std::optional<std::string> mount = mounts ? cgroup2MountOf(*mounts) : std::nullopt;
  if (!path || !mount) return false;
  std::string dir = *mount + (*path == "/" ? "" : *path);
  c.parent = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (c.parent < 0) return false;
  removeLeftCgroups(c.parent);
  static unsigned launches = 0;
  for (int tries = 0; tries < 100; ++tries) {
    std::string name = "kelvor-" + std::to_string(getpid()) + "-" + std::to_string(launches++);
    if (mkdirat(c.parent, name.c_str(), 0755) == 0) {
      c.name = name;
      break;
    }
    if (errno != EEXIST) break;  // left by a Kelvor that is gone, with this pid: try the next name
  }
  int self = c.name.empty() ? -1 : openat(c.parent, c.name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (self >= 0) {
    c.procs = openat(self, "cgroup.procs", O_WRONLY | O_CLOEXEC);
    c.kill = openat(self, "cgroup.kill", O_WRONLY | O_CLOEXEC);  // Linux 5.14 and later
    c.events = openat(self, "cgroup.events", O_RDONLY | O_CLOEXEC);
    close(self);
  }
  if (c.procs < 0 || c.kill < 0 || c.events < 0) {
    removeLaunchCgroup(c);
    return false;
  }
  return true;
}

void killLaunchCgroup(const LaunchCgroup& c) {
  if (c.kill < 0) return;
  while (write(c.kill, "1", 1) < 0 && errno == EINTR) {
  }
}

void removeLaunchCgroup(LaunchCgroup& c) {
  if (c.parent >= 0 && !c.name.empty()) {
    // Only a process that moved in from outside this one's tree can still be
    // dying there: a short wait for cgroup.events to say so, then it stays.
    for (int tries = 0; tries < 20; ++tries) {
      if (unlinkat(c.parent, c.name.c_str(), AT_REMOVEDIR) == 0 || errno != EBUSY || c.events < 0) break;
      char buf[64];
      ssize_t ignored = pread(c.events, buf, sizeof buf, 0);
      (void)ignored;
      pollfd p{c.events, POLLPRI, 0};
      poll(&p, 1, 50);
    }
  }
  closeFd(c.procs);
  closeFd(c.kill);
  closeFd(c.events);
  closeFd(c.parent);
  c.name.clear();
}

}  // namespace kelvor
