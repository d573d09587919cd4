// The processes below this one. This program is the subreaper of whatever it
// starts: a process left behind (setsid, a daemon that forks twice, one whose
// watcher was killed) is re-parented to it, never to init, so walking down
// from its own pid finds everything it ever started that still runs.
#pragma once
#include <sys/types.h>

#include <string_view>
#include <vector>

namespace kelvor {

struct ProcessLink {
  pid_t pid = 0;
  pid_t parent = 0;
};

// Orphans below this process become its children from now on.
void becomeSubreaper();

// Every process below `root`, each after its parent. From the children files
// of every thread (/proc/PID/task/TID/children); where the kernel has none,
// from the parent field of every /proc/PID/stat. A snapshot: what forks or
// moves while it is read may be missed, so whoever acts on it looks again.
std::vector<ProcessLink> findDescendants(pid_t root);
std::vector<ProcessLink> descendantsFromChildrenFiles(pid_t root);
std::vector<ProcessLink> descendantsFromStat(pid_t root);

// Kills every process below this one with SIGKILL and reaps those that are
// or become its children, round after round until none is left. Only for
// when this process waits for no child of its own: it reaps them all.
void endDescendants();

// The pids of a children file ("12 345 "); the parent field of a stat line,
// -1 when the line is not one.
std::vector<pid_t> parseChildren(std::string_view text);
pid_t parentInStat(std::string_view stat);

}  // namespace kelvor
