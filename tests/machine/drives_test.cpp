#include <gtest/gtest.h>

#include "machine/drives.h"
#include "support/test_support.h"

namespace kelvor {
namespace {

namespace fs = std::filesystem;

struct DrivesTest : ::testing::Test {
  void SetUp() override {
    c.write("KELVOR/USER.LOG", "u");
    c.write("Util/Tool.exe", "t");
    c.write("util2/x", "");
    d.write("DATA.TXT", "d");
    drives.roots['C' - 'A'] = c.path;
    drives.roots['D' - 'A'] = d.path;
  }
  test::TempDir c, d;
  Drives drives;
};

TEST_F(DrivesTest, ResolvesNamesComponentByComponent) {
  struct Case {
    const char* dos;
    const char* cwd;   // current directory of C
    const char* host;  // relative to the drive, "" when it cannot resolve
    bool exists;
  };
  const Case cases[] = {
      {"C:\\KELVOR\\USER.LOG", "", "KELVOR/USER.LOG", true},
      {"c:\\kelvor\\user.log", "", "KELVOR/USER.LOG", true},  // letter case ignored
      {"\\UTIL\\TOOL.EXE", "", "Util/Tool.exe", true},
      {"C:\\\\KELVOR\\\\\\USER.LOG", "", "KELVOR/USER.LOG", true},  // repeated backslashes
      {"C:/KELVOR/USER.LOG", "", "KELVOR/USER.LOG", true},
      {"USER.LOG", "KELVOR", "KELVOR/USER.LOG", true},  // relative to the current directory
      {"..\\UTIL\\TOOL.EXE", "KELVOR", "Util/Tool.exe", true},
      {"\\..\\..\\KELVOR\\USER.LOG", "", "KELVOR/USER.LOG", true},  // the root's parent is the root
      {"..\\..\\..\\etc\\passwd", "KELVOR", "", false},             // never outside the drive
      {"C:\\KELVOR\\NEW.LOG", "", "KELVOR/NEW.LOG", false},         // a new file keeps its spelling
      {"C:\\NOPE\\NEW.LOG", "", "", false},                         // path not found
      {"C:\\KELVOR\\USER.LOG\\X", "", "", false},                   // a file is no directory
      {"Q:\\X", "", "", false},                                     // unmapped drive
      {"C:", "", ".", true},
  };
  for (const Case& k : cases) {
    drives.cwd['C' - 'A'] = k.cwd;
    Resolved r = resolveDos(drives, k.dos);
    EXPECT_EQ(r.exists, k.exists) << k.dos;
    if (*k.host == 0) {
      EXPECT_TRUE(r.host.empty() || !r.exists) << k.dos;
      if (!r.host.empty()) {
        EXPECT_FALSE(r.exists) << k.dos;
      }
    } else {
      EXPECT_EQ(fs::weakly_canonical(r.host), fs::weakly_canonical(c.path / k.host)) << k.dos;
    }
  }
}

TEST_F(DrivesTest, DotDotNeverLeavesTheDrive) {
  Resolved r = resolveDos(drives, "C:\\..\\..\\..\\..");
  ASSERT_TRUE(r.exists);
  EXPECT_EQ(fs::weakly_canonical(r.host), fs::weakly_canonical(c.path));
  EXPECT_EQ(resolveDos(drives, "..\\..\\etc\\passwd").error, doserr::PathNotFound);
}

TEST_F(DrivesTest, ErrorsAreDosErrors) {
  EXPECT_EQ(resolveDos(drives, "C:\\KELVOR\\NONE.LOG").error, doserr::FileNotFound);
  EXPECT_EQ(resolveDos(drives, "C:\\NONE\\NONE.LOG").error, doserr::PathNotFound);
  EXPECT_EQ(resolveDos(drives, "E:\\X").error, doserr::InvalidDrive);
}

TEST_F(DrivesTest, ChangeDirKeepsOneCurrentDirectoryPerDrive) {
  EXPECT_EQ(changeDir(drives, "\\kelvor"), 0);
  EXPECT_EQ(currentDirText(drives, 'C'), "\\KELVOR");
  EXPECT_EQ(changeDir(drives, "..\\UTIL"), 0);
  EXPECT_EQ(currentDirText(drives, 'C'), "\\Util");
  EXPECT_EQ(changeDir(drives, "D:\\"), 0);  // another drive's directory, current drive unchanged
  EXPECT_EQ(drives.current, 'C');
  EXPECT_EQ(currentDirText(drives, 'C'), "\\Util");
  EXPECT_EQ(changeDir(drives, "\\KELVOR\\USER.LOG"), doserr::PathNotFound);
  EXPECT_EQ(changeDir(drives, "\\MISSING"), doserr::PathNotFound);
  EXPECT_EQ(changeDir(drives, "Z:\\"), doserr::InvalidDrive);
  EXPECT_EQ(currentDirText(drives, 'C'), "\\Util");
  EXPECT_EQ(changeDir(drives, "\\"), 0);
  EXPECT_EQ(currentDirText(drives, 'C'), "\\");
}

// Links on drive C, some staying on it and some leading off it to a
// directory beside it, which holds a secret.
struct DriveLinks : DrivesTest {
  void SetUp() override {
    DrivesTest::SetUp();
    outside.write("SECRET.TXT", "s");
    c.write("KELVOR/SUB/IN.TXT", "i");
    link(outside.path, "OUT");                              // off the drive, absolute
    link("../" + outside.path.filename().string(), "REL");  // off the drive, relative
    link(c.path, "KELVOR/SUB/ROOTLINK");                    // the drive's own root
    link("/", "KELVOR/SUB/SLASH");
    link("KELVOR/SUB/..", "UP");                   // on the drive, relative, through ..
    link("KELVOR/USER.LOG", "USERLINK");           // a file on the drive
    link(outside.path / "SECRET.TXT", "FILEOUT");  // a file off it
    link(outside.path / "NEW.TXT", "DANGLING");    // would make a file off the drive
    link("LOOP", "LOOP");
    link("OUT", "CHAIN");  // a link on the drive to one that leaves it
  }
  void link(const fs::path& target, const std::string& name) { fs::create_symlink(target, c.path / name); }
  test::TempDir outside;
};

TEST_F(DriveLinks, ALinkCountsOnlyWhileItStaysOnTheDrive) {
  struct Case {
    const char* dos;
    int error;  // 0: resolves and exists
  };
  const Case cases[] = {
      {"C:\\OUT\\SECRET.TXT", doserr::PathNotFound},
      {"C:\\OUT", doserr::PathNotFound},
      {"C:\\REL\\SECRET.TXT", doserr::PathNotFound},
      {"C:\\OUT\\NEW.TXT", doserr::PathNotFound},  // no new file off the drive either
      {"C:\\KELVOR\\SUB\\SLASH\\etc\\passwd", doserr::PathNotFound},
      {"C:\\DANGLING", doserr::PathNotFound},
      {"C:\\LOOP", doserr::PathNotFound},
      {"C:\\CHAIN\\SECRET.TXT", doserr::PathNotFound},
      {"C:\\KELVOR\\SUB\\ROOTLINK\\KELVOR\\USER.LOG", 0},  // links that stay keep working
      {"C:\\KELVOR\\SUB\\ROOTLINK\\OUT\\SECRET.TXT", doserr::PathNotFound},
      {"C:\\UP\\USER.LOG", 0},
      {"C:\\up\\sub\\in.txt", 0},  // letter case ignored through a link
      {"C:\\USERLINK", 0},
      {"C:\\UP\\NEW.LOG", doserr::FileNotFound},   // a new file beneath a good link
      {"C:\\UP\\..\\DATA", doserr::FileNotFound},  // .. leaves the link's name, not its target
      {"C:\\OUT\\..\\KELVOR\\USER.LOG", 0},
      {"C:\\KELVOR\\SUB\\ROOTLINK\\..\\IN.TXT", 0},
  };
  for (const Case& k : cases) {
    Resolved r = resolveDos(drives, k.dos);
    EXPECT_EQ(r.error, k.error) << k.dos;
    EXPECT_EQ(r.exists, k.error == 0) << k.dos;
    EXPECT_FALSE(r.offDrive) << k.dos;
    if (!r.host.empty()) {
      std::error_code ec;
      fs::path real = fs::weakly_canonical(r.host, ec);
      EXPECT_EQ(real.string().rfind(fs::canonical(c.path).string(), 0), 0u) << k.dos << " -> " << real;
    }
  }
}

// A program an administrator linked in, such as C:\COMMAND.COM to a shell,
// resolves, marked as off the drive; only as a path's last component.
TEST_F(DriveLinks, ALastLinkToAFileOffTheDriveIsMarked) {
  Resolved r = resolveDos(drives, "c:\\fileout");
  EXPECT_TRUE(r.exists);
  EXPECT_TRUE(r.offDrive);
  EXPECT_EQ(r.host, c.path / "FILEOUT");
  EXPECT_EQ(resolveDos(drives, "C:\\FILEOUT\\X").error, doserr::PathNotFound);
  EXPECT_EQ(changeDir(drives, "C:\\FILEOUT"), doserr::PathNotFound);
}

TEST_F(DriveLinks, ChangeDirFollowsOnlyLinksThatStay) {
  EXPECT_EQ(changeDir(drives, "C:\\OUT"), doserr::PathNotFound);
  EXPECT_EQ(changeDir(drives, "C:\\KELVOR\\SUB\\SLASH"), doserr::PathNotFound);
  EXPECT_EQ(changeDir(drives, "C:\\LOOP"), doserr::PathNotFound);
  EXPECT_EQ(currentDirText(drives, 'C'), "\\");
  EXPECT_EQ(changeDir(drives, "C:\\UP\\SUB"), 0);
  EXPECT_EQ(currentDirText(drives, 'C'), "\\UP\\SUB");
  Resolved r = resolveDos(drives, "IN.TXT");
  EXPECT_TRUE(r.exists);
  // From inside the link, .. climbs the names as written and never off the drive.
  EXPECT_EQ(changeDir(drives, "..\\..\\..\\.."), 0);
  EXPECT_EQ(currentDirText(drives, 'C'), "\\");
  EXPECT_EQ(changeDir(drives, "KELVOR\\SUB\\ROOTLINK"), 0);
  EXPECT_EQ(changeDir(drives, "OUT"), doserr::PathNotFound);
  EXPECT_EQ(resolveDos(drives, "..\\..\\..\\OUT\\SECRET.TXT").error, doserr::PathNotFound);
}

}  // namespace
}  // namespace kelvor
