#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <atomic>
#include <set>
#include <thread>
#include <utility>

#include "machine/drives.h"
#include "support/test_support.h"

namespace kelvor {
namespace {

namespace fs = std::filesystem;

using Id = std::pair<dev_t, ino_t>;

Id idOf(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return {st.st_dev, st.st_ino};
}

// A drive whose directories and files a thread swaps, over and over, with
// links to their twins off the drive (renameat2 RENAME_EXCHANGE, as a
// racing local user does), while paths through them are reached. However
// the swaps fall, nothing reached lies off the drive but a program to run,
// opened O_PATH and marked so.
struct SwappedDrive : ::testing::Test {
  void SetUp() override {
    for (const char* f : {"KELVOR/USER.LOG", "SUB/FILE.TXT", "SUB/DEEP/X.TXT"}) {
      c.write(f, "inside");
      outside.write(f, "outside");
    }
    // The twins: a name beside each swapped one, a link off the drive.
    for (const char* n : {"KELVOR", "SUB", "SUB/FILE.TXT", "SUB/DEEP"}) {
      fs::create_symlink(outside.path / n, c.path / (std::string(n) + ".TWIN"));
      pairs.emplace_back(c.path / n, c.path / (std::string(n) + ".TWIN"));
    }
    for (const char* f : {"KELVOR/USER.LOG", "SUB/FILE.TXT", "SUB/DEEP/X.TXT", "KELVOR", "SUB", "SUB/DEEP"})
      offDrive.insert(idOf(outside.path / f));
    drives.roots['C' - 'A'] = c.path;
  }

  // Reaches each path `tries` times while the swapper runs; counts what was opened.
  void race(int tries) {
    std::atomic<bool> stop{false};
    std::thread swapper([&] {
      for (size_t i = 0; !stop.load(std::memory_order_relaxed); ++i) {
        const auto& [a, b] = pairs[i % pairs.size()];
        // A name whose directory is swapped away at the moment is simply missed.
        ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE);
      }
    });
    const char* paths[] = {"C:\\KELVOR\\USER.LOG", "C:\\SUB\\FILE.TXT", "C:\\sub\\deep\\x.txt", "C:\\SUB\\DEEP"};
    for (int i = 0; i < tries; ++i) {
      for (const char* p : paths) {
        for (Reach how : {Reach::Data, Reach::Program}) {
          Reached r = reachDos(drives, p, how == Reach::Data ? O_RDONLY : O_PATH, how);
          if (!r.file.valid()) continue;
          struct stat st {};
          ASSERT_EQ(::fstat(r.file.get(), &st), 0);
          if (r.offDrive) {
            ASSERT_EQ(how, Reach::Program) << p;
            ASSERT_NE(::fcntl(r.file.get(), F_GETFL) & O_PATH, 0) << p << ": an off-drive file opened to read";
            ASSERT_FALSE(S_ISDIR(st.st_mode)) << p;
            ++offDriveRuns;
            continue;
          }
          ASSERT_EQ(offDrive.count({st.st_dev, st.st_ino}), 0u) << p << " opened a file off the drive";
          ++opened;
        }
      }
    }
    stop = true;
    swapper.join();
  }

  test::TempDir c, outside;
  std::vector<std::pair<fs::path, fs::path>> pairs;
  std::set<Id> offDrive;
  Drives drives;
  int opened = 0, offDriveRuns = 0;
};

TEST_F(SwappedDrive, NothingReachedLiesOffTheDriveWithOpenat2) {
  useOwnWalkForTests(false);
  race(3000);
  EXPECT_GT(opened, 0) << "the race never let a path through: it tested nothing";
}

TEST_F(SwappedDrive, NothingReachedLiesOffTheDriveWithTheOwnWalk) {
  useOwnWalkForTests(true);
  race(3000);
  useOwnWalkForTests(false);
  EXPECT_GT(opened, 0) << "the race never let a path through: it tested nothing";
}

}  // namespace
}  // namespace kelvor
