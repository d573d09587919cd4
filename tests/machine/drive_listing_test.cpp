#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

#include "machine/drives.h"
#include "support/test_support.h"
#include "system/files.h"
#include "system/services.h"

namespace kelvor {
namespace {

namespace fs = std::filesystem;

// Files of drive C changed behind the drive layer's back, as another program
// (another Kelvor, an editor) changes them, between two look-ups of a name
// written in capitals while the files are in small letters.
struct DriveListing : ::testing::Test {
  void SetUp() override {
    c.write("kelvor/menu.log", "m");
    c.write("kelvor/sub/a.txt", "a");
    drives.roots['C' - 'A'] = c.path;
  }
  // The host name, relative to the drive, that the DOS name resolves to; "" when it is not there.
  std::string lookUp(const char* dos) {
    Resolved r = resolveDos(drives, dos);
    if (!r.exists) return "";
    return fs::relative(r.host, c.path).string();
  }
  // Sets every directory's modification time far back, so that the listing
  // read next counts as read long after the last change, as on a drive that
  // has been quiet for a while.
  void quieten() {
    const timespec old[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
    for (const char* dir : {"", "kelvor", "kelvor/sub"}) ::utimensat(AT_FDCWD, (c.path / dir).c_str(), old, 0);
  }
  void outside(const std::string& what, const std::string& rel, const std::string& to = "") {
    fs::path p = c.path / rel;
    if (what == "create") ::close(::open(p.c_str(), O_WRONLY | O_CREAT, 0644));
    int done = 0;
    if (what == "rename") done = std::rename(p.c_str(), (c.path / to).c_str());
    if (what == "delete") done = ::unlink(p.c_str());
    if (what == "mkdir") done = ::mkdir(p.c_str(), 0755);
    EXPECT_EQ(done, 0) << what << " " << rel;
  }
  test::TempDir c;
  Drives drives;
};

struct Step {
  const char* dos;
  const char* before;  // what the look-up gives before the change
  std::function<void(DriveListing&)> change;
  const char* after;  // and after it
};

const Step kSteps[] = {
    {"C:\\KELVOR\\MENU.LOG", "kelvor/menu.log", [](DriveListing&) {}, "kelvor/menu.log"},
    {"C:\\KELVOR\\NEW.TXT", "", [](DriveListing& t) { t.outside("create", "kelvor/new.txt"); }, "kelvor/new.txt"},
    {"C:\\KELVOR\\NEW.TXT", "kelvor/new.txt",
     [](DriveListing& t) { t.outside("rename", "kelvor/new.txt", "kelvor/other.txt"); }, ""},
    {"C:\\KELVOR\\OTHER.TXT", "kelvor/other.txt", [](DriveListing& t) { t.outside("delete", "kelvor/other.txt"); }, ""},
    {"C:\\KELVOR\\MENU.LOG", "kelvor/menu.log",
     [](DriveListing& t) { t.outside("rename", "kelvor/menu.log", "kelvor/Menu.Log"); }, "kelvor/Menu.Log"},
    {"C:\\KELVOR\\MENU.LOG", "kelvor/Menu.Log",
     [](DriveListing& t) { t.outside("rename", "kelvor/Menu.Log", "kelvor/MENU.log"); }, "kelvor/MENU.log"},
    // The directory replaced by another of the same name: same path, another inode.
    {"C:\\KELVOR\\SUB\\A.TXT", "kelvor/sub/a.txt",
     [](DriveListing& t) {
       t.c.write("kelvor/sub2/b.txt", "b");
       t.outside("rename", "kelvor/sub", "kelvor/old");
       t.outside("rename", "kelvor/sub2", "kelvor/sub");
     },
     ""},
    {"C:\\KELVOR\\SUB\\B.TXT", "kelvor/sub/b.txt", [](DriveListing& t) { t.outside("mkdir", "kelvor/sub/c"); },
     "kelvor/sub/b.txt"},
    {"C:\\KELVOR\\SUB\\C", "kelvor/sub/c", [](DriveListing& t) { t.outside("rename", "kelvor/sub/c", "kelvor/sub/D"); },
     ""},
};

// Everything here happens within a second, so each listing is read too soon
// after a change to be trusted: every look-up reads the directory again.
TEST_F(DriveListing, ChangesRightAfterOneAnotherAreSeen) {
  for (const Step& s : kSteps) {
    EXPECT_EQ(lookUp(s.dos), s.before) << s.dos;
    s.change(*this);
    EXPECT_EQ(lookUp(s.dos), s.after) << s.dos;
  }
}

// Listings read long after the last change are kept; the directory's stamp
// then shows whether it changed since.
TEST_F(DriveListing, ChangesToAQuietDirectoryAreSeen) {
  drives.listings.settle = std::chrono::nanoseconds(0);
  for (const Step& s : kSteps) {
    quieten();
    EXPECT_EQ(lookUp(s.dos), s.before) << s.dos;
    int64_t reads = drives.listings.reads;
    EXPECT_EQ(lookUp(s.dos), s.before) << s.dos;
    EXPECT_EQ(drives.listings.reads, reads) << s.dos << ": an unchanged directory is not read again";
    s.change(*this);
    EXPECT_EQ(lookUp(s.dos), s.after) << s.dos;
  }
}

// A listing read right after a change may lack what a change within the
// same tick of the clock added: a name that it lacks is looked for again.
TEST_F(DriveListing, AListingReadRightAfterAChangeIsNotTrustedForAMissingName) {
  lookUp("C:\\KELVOR\\MENU.LOG");
  int64_t reads = drives.listings.reads;
  EXPECT_EQ(lookUp("C:\\KELVOR\\MENU.LOG"), "kelvor/menu.log");
  EXPECT_EQ(drives.listings.reads, reads);  // what it holds is checked on the entry itself
  EXPECT_EQ(lookUp("C:\\KELVOR\\NEW.LOG"), "");
  EXPECT_EQ(drives.listings.reads, reads + 1);
  EXPECT_EQ(lookUp("C:\\KELVOR\\NEW.LOG"), "");
  EXPECT_EQ(drives.listings.reads, reads + 2);
}

// Several entries differing only in letter case: the exact one first, else
// the first that the directory lists.
TEST_F(DriveListing, AnExactNameComesFirst) {
  c.write("kelvor/MENU.LOG", "M");
  drives.listings.settle = std::chrono::nanoseconds(0);
  quieten();
  EXPECT_EQ(lookUp("C:\\KELVOR\\MENU.LOG"), "kelvor/MENU.LOG");
  EXPECT_EQ(lookUp("C:\\KELVOR\\menu.log"), "kelvor/menu.log");
  std::string other = lookUp("C:\\KELVOR\\Menu.log");
  EXPECT_TRUE(other == "kelvor/MENU.LOG" || other == "kelvor/menu.log") << other;
}

// What this Kelvor writes through the drive layer drops the directory's
// listing at once, whatever the file system's clock shows.
TEST(DriveListingOwnWrites, DropTheDirectorysListing) {
  test::SimMachine sm;
  sm.drive.write("kelvor/menu.log", "m");
  Drives& d = sm.m.drives;
  d.listings.settle = std::chrono::nanoseconds(0);
  const std::string dir = (sm.drive.path / "kelvor").string();
  struct Case {
    const char* what;
    std::function<void()> write;
    const char* after;  // a DOS name that then resolves
  };
  const Case cases[] = {
      {"create", [&] { createIfAbsent(sm.m, "C:\\KELVOR\\new.log"); }, "C:\\KELVOR\\NEW.LOG"},
      {"append", [&] { appendRecord(sm.m, "C:\\KELVOR\\app.log", "x", Rounding::Down); }, "C:\\KELVOR\\APP.LOG"},
      {"replace", [&] { replaceFile(sm.m, "C:\\KELVOR\\rep.log", "r"); }, "C:\\KELVOR\\REP.LOG"},
      {"rename", [&] { EXPECT_EQ(renameFile(sm.m, "C:\\KELVOR\\MENU.LOG", "C:\\KELVOR\\ren.log"), 0); },
       "C:\\KELVOR\\REN.LOG"},
      {"delete", [&] { EXPECT_EQ(deleteFile(sm.m, "C:\\KELVOR\\REN.LOG"), 0); }, nullptr},
  };
  for (const Case& k : cases) {
    resolveDos(d, "C:\\KELVOR\\NOTHERE.LOG");  // lists the directory
    ASSERT_EQ(d.listings.dirs.count(dir), 1u) << k.what;
    k.write();
    EXPECT_EQ(d.listings.dirs.count(dir), 0u) << k.what;
    if (k.after) {
      EXPECT_TRUE(resolveDos(d, k.after).exists) << k.what;
    }
  }
  EXPECT_FALSE(resolveDos(d, "C:\\KELVOR\\REN.LOG").exists);
}

}  // namespace
}  // namespace kelvor
