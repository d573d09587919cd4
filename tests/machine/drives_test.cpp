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
    const char* cwd;  // current directory of C
    const char* host;  // relative to the drive, "" when it cannot resolve
    bool exists;
  };
  const Case cases[] = {
      {"C:\\KELVOR\\USER.LOG", "", "KELVOR/USER.LOG", true},
      {"c:\\kelvor\\user.log", "", "KELVOR/USER.LOG", true},       // letter case ignored
      {"\\UTIL\\TOOL.EXE", "", "Util/Tool.exe", true},
      {"C:\\\\KELVOR\\\\\\USER.LOG", "", "KELVOR/USER.LOG", true},  // repeated backslashes
      {"C:/KELVOR/USER.LOG", "", "KELVOR/USER.LOG", true},
      {"USER.LOG", "KELVOR", "KELVOR/USER.LOG", true},              // relative to the current directory
      {"..\\UTIL\\TOOL.EXE", "KELVOR", "Util/Tool.exe", true},
      {"\\..\\..\\KELVOR\\USER.LOG", "", "KELVOR/USER.LOG", true},   // the root's parent is the root
      {"..\\..\\..\\etc\\passwd", "KELVOR", "", false},               // never outside the drive
      {"C:\\KELVOR\\NEW.LOG", "", "KELVOR/NEW.LOG", false},          // a new file keeps its spelling
      {"C:\\NOPE\\NEW.LOG", "", "", false},                           // path not found
      {"C:\\KELVOR\\USER.LOG\\X", "", "", false},                     // a file is no directory
      {"Q:\\X", "", "", false},                                       // unmapped drive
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

}  // namespace
}  // namespace kelvor
