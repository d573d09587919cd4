#include "executor/child_watcher.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <initializer_list>

#include "system/descendants.h"

namespace kelvor {

namespace {

// The watcher runs between fork and _exit: system calls only, no allocation.

// Up to `max` children of this process from /proc; how many were read.
size_t listChildren(pid_t self, pid_t* out, size_t max) {
  char name[64] = "/proc/self/task/";
  size_t at = 16;
  char digits[16];
  size_t d = 0;
  for (pid_t p = self; p > 0 && d < sizeof digits; p /= 10) digits[d++] = static_cast<char>('0' + p % 10);
  while (d > 0) name[at++] = digits[--d];
  for (const char* s = "/children"; *s;) name[at++] = *s++;
  name[at] = '\0';
  int fd = open(name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char text[4096];
  ssize_t n;
  while ((n = read(fd, text, sizeof text)) < 0 && errno == EINTR) {
  }
  close(fd);
  size_t count = 0;
  pid_t cur = 0;
  bool inNumber = false;
  for (ssize_t i = 0; i < n && count < max; ++i) {
    if (text[i] >= '0' && text[i] <= '9') {
      cur = cur * 10 + (text[i] - '0');
      inNumber = true;
    } else if (inNumber) {
      out[count++] = cur;
      cur = 0;
      inNumber = false;
    }
  }
  if (inNumber && count < max && n < static_cast<ssize_t>(sizeof text)) out[count++] = cur;
  return count;
}

// Kills every process below this one and reaps them all; records the
// child's status when it is among them.
void killTree(pid_t self, pid_t child, int& status, bool& childReaped) {
  for (;;) {
    pid_t kids[512];
    size_t n = listChildren(self, kids, 512);
    for (size_t i = 0; i < n; ++i) kill(kids[i], SIGKILL);
    int st = 0;
    pid_t r = waitpid(-1, &st, n > 0 ? 0 : WNOHANG);
    if (r == child) {
      status = st;
      childReaped = true;
    }
    if (r < 0 && errno == ECHILD) return;
    if (r == 0) sched_yield();  // a child that /proc did not list yet
  }
}

void writeInt(int fd, int32_t v) {
  while (write(fd, &v, sizeof v) < 0 && errno == EINTR) {
  }
}

[[noreturn]] void watcherSide(pid_t parent, int report, int cgroupProcs, void (*childMain)(void*), void* arg,
                              const int* closes, size_t closeCount) {
  // Into the launch's cgroup before the child exists, so that all of it is there.
  if (cgroupProcs >= 0) {
    while (write(cgroupProcs, "0", 1) < 0 && errno == EINTR) {
    }
    close(cgroupProcs);
  }
  // Blocked first, so that no signal is lost before sigwaitinfo takes it.
  sigset_t wanted;
  sigemptyset(&wanted);
  sigaddset(&wanted, SIGCHLD);
  sigaddset(&wanted, SIGTERM);
  sigprocmask(SIG_BLOCK, &wanted, nullptr);
  struct sigaction act {};
  act.sa_handler = SIG_DFL;
  sigaction(SIGCHLD, &act, nullptr);
  sigaction(SIGTERM, &act, nullptr);
  act.sa_handler = SIG_IGN;  // signals of this program's terminal are not for the watcher
  for (int s : {SIGHUP, SIGINT, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU, SIGPIPE}) sigaction(s, &act, nullptr);
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (getppid() != parent) _exit(0);  // it died before the signal was set
  prctl(PR_SET_CHILD_SUBREAPER, 1);

  pid_t child = fork();
  if (child == 0) childMain(arg);
  int forkError = errno;
  for (size_t i = 0; i < closeCount; ++i) close(closes[i]);
  writeInt(report, child > 0 ? child : -forkError);
  if (child < 0) _exit(0);

  int status = 0;
  bool reaped = false;
  while (!reaped) {
    siginfo_t info;
    int sig = sigwaitinfo(&wanted, &info);
    if (sig == SIGTERM) break;
    if (sig != SIGCHLD) continue;
    int st = 0;
    pid_t r;
    while ((r = waitpid(-1, &st, WNOHANG)) > 0) {
      if (r == child) {
        status = st;
        reaped = true;
      }
    }
  }
  killTree(getpid(), child, status, reaped);
  writeInt(report, status);
  _exit(0);
}

}  // namespace

int startWatched(WatchedChild& w, void (*childMain)(void*), void* arg, const int* closes, size_t closeCount,
                 bool cgroup) {
  w = WatchedChild{};
  becomeSubreaper();
  int events[2];
  if (pipe2(events, O_CLOEXEC) != 0) return errno;
  if (cgroup) makeLaunchCgroup(w.cgroup);
  pid_t parent = getpid();
  pid_t watcher = fork();
  if (watcher == 0) {
    close(events[0]);
    watcherSide(parent, events[1], w.cgroup.procs, childMain, arg, closes, closeCount);
  }
  int err = errno;
  close(events[1]);
  if (watcher < 0) {
    close(events[0]);
    removeLaunchCgroup(w.cgroup);
    return err;
  }
  w.watcher = watcher;
  w.events = events[0];
  int32_t child = 0;
  ssize_t n;
  while ((n = read(w.events, &child, sizeof child)) < 0 && errno == EINTR) {
  }
  if (n != static_cast<ssize_t>(sizeof child) || child <= 0) {
    endWatched(w);
    return n == static_cast<ssize_t>(sizeof child) ? -child : ECHILD;
  }
  w.child = child;
  fcntl(w.events, F_SETFL, fcntl(w.events, F_GETFL) | O_NONBLOCK);
  return 0;
}

bool childEnded(WatchedChild& w) {
  if (w.ended || w.events < 0) return true;
  int32_t status = 0;
  ssize_t n = read(w.events, &status, sizeof status);
  if (n == static_cast<ssize_t>(sizeof status)) {
    w.ended = true;
    w.status = status;
  } else if (n == 0) {  // the watcher is gone without a word: killed
    w.ended = true;
    w.status = SIGKILL;
  }
  return w.ended;
}

void endWatched(WatchedChild& w) {
  if (w.watcher > 0) {
    if (!w.ended) {
      kill(w.watcher, SIGTERM);
      kill(w.watcher, SIGCONT);  // a watcher the child stopped would never take it
    }
    int st = 0;
    while (waitpid(w.watcher, &st, 0) < 0 && errno == EINTR) {
    }
    w.watcher = -1;
  }
  if (w.events >= 0) close(w.events);
  w.events = -1;
  // What a killed watcher left, and whatever else escaped it, is below this
  // process now; a launch runs alone, so this process waits for no other child.
  killLaunchCgroup(w.cgroup);
  endDescendants();
  removeLaunchCgroup(w.cgroup);
}

}  // namespace kelvor
