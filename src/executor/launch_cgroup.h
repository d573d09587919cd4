// A cgroup (v2) of its own for each launch, where this process's own cgroup
// is one it may write to (delegated to the user, or root's): the launch ends
// with cgroup.kill, which also takes a process that forks at that moment.
// Optional: a program of the same user can move itself out of it, and most
// logins have no such cgroup; the end of a launch always looks through /proc
// too (system/descendants.h).
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace kelvor {

struct LaunchCgroup {
  int parent = -1;   // the directory of this process's own cgroup
  std::string name;  // the launch's cgroup in it
  int procs = -1;    // its cgroup.procs: the watcher writes "0" there to move in
  int kill = -1;     // its cgroup.kill
  int events = -1;   // its cgroup.events
};

// Makes the cgroup; false (and nothing made) where there is none to be had.
bool makeLaunchCgroup(LaunchCgroup& c);
// Kills every process in it (c without a cgroup: nothing).
void killLaunchCgroup(const LaunchCgroup& c);
// Removes it once its processes have ended, and closes its descriptors.
void removeLaunchCgroup(LaunchCgroup& c);

// The cgroup v2 path of a /proc/PID/cgroup text ("0::/user.slice/x"); the
// directory where cgroup2 is mounted at its root, from a mountinfo text.
std::optional<std::string> cgroupPathOf(std::string_view procCgroup);
std::optional<std::string> cgroup2MountOf(std::string_view mountinfo);

}  // namespace kelvor
