#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "executor/child_watcher.h"
#include "executor/launch_cgroup.h"
#include "support/test_support.h"

namespace kelvor {
namespace {

namespace fs = std::filesystem;

TEST(LaunchCgroup, FindsTheCgroupV2PathAndItsMount) {
  EXPECT_EQ(cgroupPathOf("0::/user.slice/user-1000.slice/session-3.scope\n"),
            "/user.slice/user-1000.slice/session-3.scope");
  EXPECT_EQ(cgroupPathOf("4:memory:/a\n1:cpu:/\n0::/\n"), "/");
  EXPECT_EQ(cgroupPathOf("4:memory:/a\n1:name=systemd:/b\n"), std::nullopt);  // v1 alone
  EXPECT_EQ(cgroupPathOf(""), std::nullopt);

  const std::string ext4 = "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n";
  EXPECT_EQ(cgroup2MountOf(ext4 + "30 22 0:26 / /sys/fs/cgroup rw,nosuid shared:9 - cgroup2 cgroup2 rw\n"),
            "/sys/fs/cgroup");
  // Hybrid: v1 controllers, the v2 tree at unified; no optional fields.
  EXPECT_EQ(cgroup2MountOf("40 22 0:30 / /sys/fs/cgroup/memory rw - cgroup cgroup rw,memory\n"
                           "41 22 0:31 / /sys/fs/cgroup/unified rw - cgroup2 cgroup2 rw\n"),
            "/sys/fs/cgroup/unified");
  EXPECT_EQ(cgroup2MountOf("41 22 0:31 / /mnt/with\\040blank rw - cgroup2 none rw\n"), "/mnt/with blank");
  // A part of the tree bind-mounted elsewhere is not the tree's root.
  EXPECT_EQ(cgroup2MountOf("41 22 0:31 /user.slice /mnt/part rw - cgroup2 none rw\n"), std::nullopt);
  EXPECT_EQ(cgroup2MountOf(ext4), std::nullopt);
}

[[noreturn]] void runShell(void* arg) {
  execl("/bin/sh", "sh", "-c", static_cast<const char*>(arg), static_cast<char*>(nullptr));
  _exit(127);
}

// Where a cgroup can be made (a delegated one, or as root), the child runs
// in the launch's own and the cgroup is gone after the launch; where none
// can, the launch runs without one. Either way nothing is left.
TEST(LaunchCgroup, ALaunchRunsInItsOwnAndRemovesIt) {
  test::TempDir dir;
  const std::string script = "cat /proc/self/cgroup >" + (dir.path / "cgroup").string();
  for (bool wanted : {true, false}) {
    SCOPED_TRACE(wanted ? "a cgroup wanted" : "none wanted");
    WatchedChild w;
    ASSERT_EQ(startWatched(w, runShell, const_cast<char*>(script.c_str()), nullptr, 0, wanted), 0);
    const std::string name = w.cgroup.name;
    if (!wanted) {
      EXPECT_TRUE(name.empty());
    }
    while (!childEnded(w)) {
      pollfd p{w.events, POLLIN, 0};
      poll(&p, 1, -1);
    }
    EXPECT_EQ(w.status, 0);
    endWatched(w);
    EXPECT_EQ(w.cgroup.parent, -1);
    std::ifstream in(dir.path / "cgroup");
    std::stringstream text;
    text << in.rdbuf();
    std::optional<std::string> path = cgroupPathOf(text.str());
    ASSERT_TRUE(path.has_value()) << text.str();
    if (name.empty()) {
      EXPECT_EQ(path->find("/kelvor-"), std::string::npos) << *path;
      continue;
    }
    EXPECT_EQ(fs::path(*path).filename(), name);
    std::ifstream mounts("/proc/self/mountinfo");
    std::stringstream mountText;
    mountText << mounts.rdbuf();
    std::optional<std::string> mount = cgroup2MountOf(mountText.str());
    ASSERT_TRUE(mount.has_value());
    EXPECT_FALSE(fs::exists(*mount + *path)) << "the launch's cgroup stays";
  }
}

// A Kelvor killed during a launch leaves its empty cgroup; the next launch
// removes those of Kelvors that are gone, never one of a Kelvor that runs.
TEST(LaunchCgroup, TheCgroupsOfKelvorsThatAreGoneGo) {
  LaunchCgroup probe;
  if (!makeLaunchCgroup(probe)) GTEST_SKIP() << "no cgroup v2 to write to here";
  pid_t gone = fork();
  if (gone == 0) _exit(0);
  waitpid(gone, nullptr, 0);
  const std::string left = "kelvor-" + std::to_string(gone) + "-3";
  const std::string mine = "kelvor-" + std::to_string(getpid()) + "-999";
  for (const std::string& name : {left, mine}) ASSERT_EQ(mkdirat(probe.parent, name.c_str(), 0755), 0) << name;
  LaunchCgroup next;
  ASSERT_TRUE(makeLaunchCgroup(next));
  struct stat st {};
  EXPECT_NE(fstatat(probe.parent, left.c_str(), &st, 0), 0) << "the cgroup of a Kelvor that is gone stays";
  EXPECT_EQ(fstatat(probe.parent, mine.c_str(), &st, 0), 0) << "the cgroup of a running Kelvor went";
  EXPECT_EQ(unlinkat(probe.parent, mine.c_str(), AT_REMOVEDIR), 0);
  removeLaunchCgroup(next);
  removeLaunchCgroup(probe);
}

}  // namespace
}  // namespace kelvor
