/*
 * Checks how drive letters get their host directories, from settings text, from a settings file on
 * disk, and from environment variables laid over that file. Tables of cases go through
 * parseDriveSettings, readDriveSettings and Drives::mapFromEnvironment, and the resulting roots
 * are compared as whole maps from letter to path. The first two also return problems, compared as
 * exact text, so a changed wording fails here.
 */
#include "machine/drive_settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "machine/drives.h"
#include "support/test_support.h"

namespace kelvor {
namespace {

namespace fs = std::filesystem;

// Slot 0 is drive A, so slot 2 comes out as 'C'. Unset slots are left out, which makes a letter
// mapped by mistake show up as an extra entry.
std::map<char, std::string> mapped(const DriveRoots& roots) {
  std::map<char, std::string> out;
  for (size_t i = 0; i < roots.size(); ++i)
    if (roots[i]) out[static_cast<char>('A' + i)] = roots[i]->string();
  return out;
}

TEST(DriveSettings, ParsesLinesAndNamesEachOneNotTaken) {
  struct Case {
    const char* text;
    std::map<char, std::string> roots;
    std::vector<std::string> problems;
  };
  const Case cases[] = {
      {"", {}, {}},
      {"C=/var/lib/kelvor/drive_c\n", {{'C', "/var/lib/kelvor/drive_c"}}, {}},
      {"C=/srv/c\nD=/srv/d", {{'C', "/srv/c"}, {'D', "/srv/d"}}, {}},  // no newline at the end
      {"c = /srv/c\r\n\t d=\t/srv/d  \r\n", {{'C', "/srv/c"}, {'D', "/srv/d"}}, {}},
      {"# where the drives are\n\n   \n  # C=/not/this\nC=/srv/c\n", {{'C', "/srv/c"}}, {}},
      {"C=/srv/my drive#1\n", {{'C', "/srv/my drive#1"}}, {}},  // '#' inside a path is the path's
      {"C=/srv/a=b\n", {{'C', "/srv/a=b"}}, {}},                // the first '=' splits
      {"C=/srv/one\nC=/srv/two\n", {{'C', "/srv/one"}}, {"line 2: drive C given again (the first line stands)"}},
      {"C=/srv/one\nc=/srv/two\n", {{'C', "/srv/one"}}, {"line 2: drive C given again (the first line stands)"}},
      {"C /srv/c\n", {}, {"line 1: no '=' (LETTER=DIRECTORY expected)"}},
      {"C:=/srv/c\n", {}, {"line 1: \"C:\" is no drive letter"}},
      {"CD=/srv/c\n", {}, {"line 1: \"CD\" is no drive letter"}},
      {"1=/srv/c\n", {}, {"line 1: \"1\" is no drive letter"}},
      {"=/srv/c\n", {}, {"line 1: \"\" is no drive letter"}},
      {"\n\nC=\n", {}, {"line 3: drive C has no directory"}},
      {"C=srv/c\n", {}, {"line 1: the directory of drive C is not an absolute path"}},
      {"C=~/c\n", {}, {"line 1: the directory of drive C is not an absolute path"}},
      {"C=/srv/\x1b[2Jc\n", {}, {"line 1: the directory of drive C holds a control character"}},
      {"X\nD=/srv/d\n=\n",
       {{'D', "/srv/d"}},
       {"line 1: no '=' (LETTER=DIRECTORY expected)", "line 3: \"\" is no drive letter"}},
  };
  for (const Case& k : cases) {
    DriveSettings s = parseDriveSettings(k.text);
    EXPECT_EQ(mapped(s.roots), k.roots) << k.text;
    EXPECT_EQ(s.problems, k.problems) << k.text;
  }
}

TEST(DriveSettings, AZeroByteEndsNoLineEarly) {
  // The length is given because the text holds a zero byte: 11 bytes up to the first newline and 9
  // for the D line make 20. Without it the string would end at "C=/srv/c" and look valid.
  DriveSettings s = parseDriveSettings(std::string("C=/srv/c\0x\nD=/srv/d\n", 20));
  EXPECT_EQ(mapped(s.roots), (std::map<char, std::string>{{'D', "/srv/d"}}));
  ASSERT_EQ(s.problems.size(), 1u);
  EXPECT_EQ(s.problems[0], "line 1: the directory of drive C holds a control character");
}

TEST(DriveSettings, ReadsTheFileOrSaysWhyNot) {
  test::TempDir dir;
  dir.write("drives", "D=/srv/d\n");
  // As text this would be one long comment with nothing to report, so the expected problem can
  // only come from the length.
  dir.write("long", std::string(70000, '#'));
  fs::create_directory(dir.path / "adir");
  struct Case {
    const char* name;
    std::map<char, std::string> roots;
    std::vector<std::string> problems;
  };
  const Case cases[] = {
      {"drives", {{'D', "/srv/d"}}, {}},
      {"missing", {}, {}},  // no setting: the environment and the default decide
      {"adir", {}, {"not a regular file"}},
      {"long", {}, {"longer than a setting can be"}},
  };
  for (const Case& k : cases) {
    DriveSettings s = readDriveSettings(dir.path / k.name);
    EXPECT_EQ(mapped(s.roots), k.roots) << k.name;
    EXPECT_EQ(s.problems, k.problems) << k.name;
  }
}

TEST(DriveSettings, TheEnvironmentComesFirstThenTheFileThenTheDefault) {
  test::TempDir dir;
  dir.write("drives", "C=/etc-c\nD=/etc-d\n");
  struct Case {
    const char* envC;
    const char* envD;
    const char* file;
    std::map<char, std::string> roots;
  };
  // Precedence is settled letter by letter: a value for C in the environment leaves D to the file.
  // The default supplies C alone.
  const Case cases[] = {
      {"/env-c", nullptr, "drives", {{'C', "/env-c"}, {'D', "/etc-d"}}},
      {nullptr, "/env-d", "drives", {{'C', "/etc-c"}, {'D', "/env-d"}}},
      {"", nullptr, "drives", {{'C', "/etc-c"}, {'D', "/etc-d"}}},  // set but empty counts as unset
      {nullptr, nullptr, "missing", {{'C', "/xdg/kelvor/drive_c"}}},
  };
  for (const Case& k : cases) {
    // XDG_DATA_HOME is fixed so that the default directory is the same on every machine.
    test::EnvSetting c("KELVOR_DRIVE_C", k.envC), d("KELVOR_DRIVE_D", k.envD), x("XDG_DATA_HOME", "/xdg");
    Drives drives;
    drives.mapFromEnvironment(dir.path / k.file);
    // A dash marks an unset variable, to tell it from an empty one in the failure message.
    EXPECT_EQ(mapped(drives.roots), k.roots) << (k.envC ? k.envC : "-") << " " << (k.envD ? k.envD : "-");
  }
}

}  // namespace
}  // namespace kelvor
