// Nothing a program starts outlives its launch. A watcher process stands
// between this program and the child: it is a subreaper, so whatever the
// child leaves behind (nohup, setsid, a daemon) becomes the watcher's own.
// When the child ends, when asked to, and when this program itself dies
// (even by SIGKILL: the watcher has a parent-death signal), the watcher kills
// all of it and reaps it before it reports and ends. The child can kill its
// watcher (same user): this program is a subreaper too, so what the watcher
// held comes to it, and the launch's end kills all that is below it.
#pragma once
#include <sys/types.h>

#include <cstddef>

#include "executor/launch_cgroup.h"

namespace kelvor {

struct WatchedChild {
  pid_t watcher = -1;
  pid_t child = -1;
  int events = -1;  // from the watcher: readable once the child and all its programs have ended
  bool ended = false;
  int status = 0;       // the child's wait status, once ended
  LaunchCgroup cgroup;  // the watcher and all below it, where there is one
};

// Forks the watcher, which forks the child and runs childMain(arg) in it
// (childMain must not return). The watcher closes the fds `closes` once the
// child has started. With `cgroup`, the launch gets a cgroup of its own where
// one can be made. 0, or the errno of a fork that failed.
int startWatched(WatchedChild& w, void (*childMain)(void*), void* arg, const int* closes, size_t closeCount,
                 bool cgroup);
// Looks whether the child has ended, without waiting; true once it has.
bool childEnded(WatchedChild& w);
// Kills whatever is left of the child's programs and waits for the watcher;
// then kills and reaps every process below this one (those of a killed
// watcher among them).
void endWatched(WatchedChild& w);

}  // namespace kelvor
