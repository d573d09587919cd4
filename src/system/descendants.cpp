#include "system/descendants.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace kelvor {

namespace {

std::optional<std::string> readAll(int fd) {
  std::string text;
  char buf[4096];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) return text;
    text.append(buf, static_cast<size_t>(n));
  }
}

std::optional<std::string> readFileAt(int dir, const std::string& name) {
  int fd = openat(dir, name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> text = readAll(fd);
  close(fd);
  return text;
}

std::vector<pid_t> numericEntries(const std::string& dir) {
  std::vector<pid_t> out;
  DIR* d = opendir(dir.c_str());
  if (!d) return out;
  while (dirent* e = readdir(d)) {
    pid_t v = 0;
    const char* end = e->d_name + std::strlen(e->d_name);
    auto [at, ec] = std::from_chars(e->d_name, end, v);
    if (ec == std::errc() && at == end && v > 0) out.push_back(v);
  }
  closedir(d);
  return out;
}

// The children of every thread: a child belongs to the thread that forked it.
std::vector<pid_t> childrenOf(pid_t pid) {
  std::vector<pid_t> out;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task/";
  for (pid_t tid : numericEntries(tasks)) {
    std::optional<std::string> text = readFileAt(AT_FDCWD, tasks + std::to_string(tid) + "/children");
    if (!text) continue;
    for (pid_t c : parseChildren(*text)) out.push_back(c);
  }
  return out;
}

bool haveChildrenFiles(pid_t root) {
  const std::string name = "/proc/" + std::to_string(root) + "/task/" + std::to_string(root) + "/children";
  return access(name.c_str(), R_OK) == 0;
}

// Kills one process found below this one. A child's pid cannot be taken by
// another process before this one reaps it; a deeper one's can, between the
// listing and now, so the process is held by its /proc directory (signalled
// through that very descriptor) and must still be a child of one killed
// this round, or of this process.
void killBelow(const ProcessLink& p, pid_t self, std::set<pid_t>& killed) {
  if (p.parent == self) {
    kill(p.pid, SIGKILL);
    killed.insert(p.pid);
    return;
  }
  int dir = open(("/proc/" + std::to_string(p.pid)).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;  // gone
  std::optional<std::string> stat = readFileAt(dir, "stat");
  pid_t parent = stat ? parentInStat(*stat) : -1;
  if (parent == self || killed.count(parent) > 0) {
    if (syscall(SYS_pidfd_send_signal, dir, SIGKILL, nullptr, 0) != 0 && errno == ENOSYS) kill(p.pid, SIGKILL);
    killed.insert(p.pid);
  }
  close(dir);
}

}  // namespace

void becomeSubreaper() { prctl(PR_SET_CHILD_SUBREAPER, 1); }

std::vector<pid_t> parseChildren(std::string_view text) {
  std::vector<pid_t> out;
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    if (*p < '0' || *p > '9') {
      ++p;
      continue;
    }
    pid_t v = 0;
    auto [at, ec] = std::from_chars(p, end, v);
    if (ec == std::errc() && v > 0) out.push_back(v);
    p = at;
  }
  return out;
}

pid_t parentInStat(std::string_view stat) {
  // "PID (COMMAND) STATE PPID ...": the command may hold anything, ")" too.
  size_t close = stat.rfind(')');
  if (close == std::string_view::npos || close + 4 > stat.size()) return -1;
  std::string_view rest = stat.substr(close + 1);
  if (rest[0] != ' ' || rest[2] != ' ') return -1;
  pid_t v = -1;
  auto [at, ec] = std::from_chars(rest.data() + 3, rest.data() + rest.size(), v);
  if (ec != std::errc() || (at != rest.data() + rest.size() && *at != ' ')) return -1;
  return v;
}

std::vector<ProcessLink> descendantsFromChildrenFiles(pid_t root) {
  std::vector<ProcessLink> out;
  std::set<pid_t> seen{root};
  std::vector<pid_t> parents{root};
  for (size_t i = 0; i < parents.size(); ++i) {
    for (pid_t c : childrenOf(parents[i])) {
      if (!seen.insert(c).second) continue;  // a process that moved while the files were read
      out.push_back({c, parents[i]});
      parents.push_back(c);
    }
  }
  return out;
}

std::vector<ProcessLink> descendantsFromStat(pid_t root) {
  std::multimap<pid_t, pid_t> children;
  for (pid_t pid : numericEntries("/proc")) {
    std::optional<std::string> stat = readFileAt(AT_FDCWD, "/proc/" + std::to_string(pid) + "/stat");
    if (!stat) continue;
    pid_t parent = parentInStat(*stat);
    if (parent > 0) children.emplace(parent, pid);
  }
  std::vector<ProcessLink> out;
  std::set<pid_t> seen{root};
  std::vector<pid_t> parents{root};
  for (size_t i = 0; i < parents.size(); ++i) {
    auto [from, to] = children.equal_range(parents[i]);
    for (auto it = from; it != to; ++it) {
      if (!seen.insert(it->second).second) continue;
      out.push_back({it->second, parents[i]});
      parents.push_back(it->second);
    }
  }
  return out;
}

std::vector<ProcessLink> findDescendants(pid_t root) {
  return haveChildrenFiles(root) ? descendantsFromChildrenFiles(root) : descendantsFromStat(root);
}

void endDescendants() {
  const pid_t self = getpid();
  // Each round kills all it finds and waits for this process's own children
  // among them; what they leave comes to this process and is found in the
  // next round. Every wait is for a process already sent SIGKILL.
  for (;;) {
    std::vector<ProcessLink> tree = findDescendants(self);
    if (tree.empty()) return;
    std::set<pid_t> killed;
    for (const ProcessLink& p : tree) killBelow(p, self, killed);
    for (const ProcessLink& p : tree) {
      if (p.parent != self) continue;
      while (waitpid(p.pid, nullptr, 0) < 0 && errno == EINTR) {
      }
    }
  }
}

}  // namespace kelvor
