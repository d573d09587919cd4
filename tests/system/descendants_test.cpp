#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "system/descendants.h"

namespace kelvor {
namespace {

TEST(Descendants, ParsesChildrenFilesAndStatLines) {
  EXPECT_EQ(parseChildren(""), std::vector<pid_t>{});
  EXPECT_EQ(parseChildren("12 345 "), (std::vector<pid_t>{12, 345}));
  EXPECT_EQ(parseChildren("7"), std::vector<pid_t>{7});
  struct Case {
    const char* stat;
    pid_t parent;
  } cases[] = {
      {"123 (sh) S 45 123 123 0 -1", 45},
      {"123 (a) S 9) Z 77 1 1", 77},  // a command name holding ") S 9"
      {"123 (x y) R 1", 1},
      {"123 (sh) S", -1},
      {"123 (sh) S 4x 5", -1},
      {"no stat line", -1},
      {"", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(parentInStat(c.stat), c.parent) << c.stat;
}

bool hasLink(const std::vector<ProcessLink>& tree, pid_t pid, pid_t parent) {
  return std::any_of(tree.begin(), tree.end(),
                     [&](const ProcessLink& l) { return l.pid == pid && l.parent == parent; });
}

// Every process appears after its parent (or its parent is the root).
bool parentsFirst(const std::vector<ProcessLink>& tree, pid_t root) {
  for (size_t i = 0; i < tree.size(); ++i) {
    if (tree[i].parent == root) continue;
    auto before = tree.begin() + static_cast<std::ptrdiff_t>(i);
    if (std::none_of(tree.begin(), before, [&](const ProcessLink& l) { return l.pid == tree[i].parent; })) return false;
  }
  return true;
}

pid_t readPid(int fd) {
  pid_t pid = -1;
  while (read(fd, &pid, sizeof pid) < 0 && errno == EINTR) {
  }
  return pid;
}

void writePid(int fd, pid_t pid) {
  ssize_t ignored = write(fd, &pid, sizeof pid);
  (void)ignored;
}

[[noreturn]] void waitForKill() {
  for (;;) pause();
}

bool running(pid_t pid) { return kill(pid, 0) == 0 || errno != ESRCH; }

bool noChildLeft() { return waitpid(-1, nullptr, WNOHANG) < 0 && errno == ECHILD; }

// A child holding a child of its own, and a daemon (setsid, forked twice)
// whose middle process has ended: it belongs to this process, the subreaper.
struct Tree {
  pid_t child = -1, grandchild = -1, daemon = -1;
};

Tree startTree() {
  becomeSubreaper();
  int kid[2], dae[2];
  EXPECT_EQ(pipe(kid), 0);
  EXPECT_EQ(pipe(dae), 0);
  Tree t;
  t.child = fork();
  if (t.child == 0) {
    pid_t grandchild = fork();
    if (grandchild == 0) waitForKill();
    pid_t middle = fork();
    if (middle == 0) {
      setsid();
      if (fork() == 0) {
        writePid(dae[1], getpid());
        waitForKill();
      }
      _exit(0);
    }
    waitpid(middle, nullptr, 0);  // the daemon is an orphan from here on
    writePid(kid[1], grandchild);
    waitForKill();
  }
  t.grandchild = readPid(kid[0]);
  t.daemon = readPid(dae[0]);
  for (int fd : {kid[0], kid[1], dae[0], dae[1]}) close(fd);
  return t;
}

TEST(Descendants, BothWaysFindTheTreeAndAnOrphanedDaemon) {
  Tree t = startTree();
  ASSERT_GT(t.child, 0);
  ASSERT_GT(t.grandchild, 0);
  ASSERT_GT(t.daemon, 0);
  const pid_t self = getpid();
  for (auto find : {descendantsFromChildrenFiles, descendantsFromStat, findDescendants}) {
    std::vector<ProcessLink> tree = find(self);
    EXPECT_TRUE(hasLink(tree, t.child, self));
    EXPECT_TRUE(hasLink(tree, t.grandchild, t.child));
    EXPECT_TRUE(hasLink(tree, t.daemon, self)) << "the daemon comes to the subreaper";
    EXPECT_EQ(tree.size(), 3u);
    EXPECT_TRUE(parentsFirst(tree, self));
  }
  endDescendants();
  EXPECT_TRUE(findDescendants(self).empty());
  EXPECT_TRUE(noChildLeft()) << "every process is reaped";
  for (pid_t p : {t.child, t.grandchild, t.daemon}) EXPECT_FALSE(running(p)) << p;
}

// A process that forks a successor and ends, over and over: each is gone
// before a single look could kill it, so the rounds go on until none is left.
TEST(Descendants, EndsAChainThatForksAway) {
  becomeSubreaper();
  int started[2];
  ASSERT_EQ(pipe(started), 0);
  pid_t first = fork();
  if (first == 0) {
    for (int generation = 0; generation < 20000; ++generation) {
      pid_t next = fork();
      if (next != 0) _exit(0);
      if (generation == 10) writePid(started[1], getpid());
    }
    _exit(0);
  }
  close(started[1]);
  ASSERT_GT(readPid(started[0]), 0);
  close(started[0]);
  endDescendants();
  EXPECT_TRUE(findDescendants(getpid()).empty());
  EXPECT_TRUE(noChildLeft());
}

TEST(Descendants, NothingBelowIsNothingToDo) {
  endDescendants();
  EXPECT_TRUE(findDescendants(getpid()).empty());
  EXPECT_TRUE(noChildLeft());
}

}  // namespace
}  // namespace kelvor
