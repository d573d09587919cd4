#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>

#include "scenario/scenario.h"
#include "scenario/scenario_parse.h"
#include "support/test_support.h"

namespace kelvor {
namespace {

namespace fs = std::filesystem;

// Runs a scenario text with drive C in a directory of its own, so that
// anything written beside the drive shows.
struct ScenarioRun : ::testing::Test {
  ScenarioRun() { fs::create_directories(dir.path / "c"); }
  int run(const std::string& text) {
    dir.write("t.scn", text);
    ScenarioOptions o;
    o.drives['C'] = dir.path / "c";
    o.pictureDir = dir.path / "pics";
    ::testing::internal::CaptureStderr();
    int status = runScenario(dir.path / "t.scn", o);
    err = ::testing::internal::GetCapturedStderr();
    return status;
  }
  test::TempDir dir;
  std::string err;
};

const std::string kPrefix = "# a comment\nclock 01-05-1990 09:00:00\nhome\n";  // lines 1 to 3

TEST_F(ScenarioRun, MalformedLinesEndWithStatusTwoAndTheirNumber) {
  const std::string longName(300, 'A');
  const char* lines[] = {
      "clock 01-05-1969 09:00:00",  // before 1980: no DOS date
      "clock 12-31-2100 23:59:59",
      "clock 02-30-1990 09:00:00",
      "clock 13-01-1990 09:00:00",
      "clock 01-05-1990 24:00:00",
      "clock 01-05-1990 09:00:99999999999",  // seconds past any range
      "clock 01-05-99999 09:00:00",
      "clock 01-05-1990 09:00:00.",
      "clock 01-05-1990x 09:00:00",
      "expect 2147483648 1 \"x\"",  // 2^31
      "expect -2147483648 1 \"x\"",
      "expect 26 1 \"x\"",
      "expect 1 81 \"x\"",
      "expect-attr 0 1 7",
      "expect-attr 1 1 256",
      "expect-cursor 1 82",
      "expect-tones -1",
      "wait 1e300",
      "wait nan",
      "wait inf",
      "wait -1",
      "wait 1x",
      "wait 34560001",         // past 400 days
      "file C:\\..\\x \"y\"",  // off the drive
      "file C:\\KELVOR\\..\\..\\x \"y\"",
      "expect-no-file ..\\x",
      "mkdir C:\\",  // a root is no file
      "file 1:\\x \"y\"",
      "companion C:\\KELVOR\\ADMIN.EXE shell",  // no such companion
      "companion C:\\..\\ADMIN.EXE admin",
      "companion C:\\KELVOR\\ADMIN.EXE",
      "entry 10000 \"T\" \"C:\\\\\" \"A.EXE\" \"\" 0 N N",
      "entry 1 \"T\" \"C:\\\\\" \"A.EXE\" \"\" 0 N",  // a word short
      "picture ../x.svg",                             // pictures stay in their directory
      "picture /tmp/x.svg",
      "picture a/../../x.svg",
      "picture a/",
      "picture",
      "key F11",
      "type \"open",
      "type \"bad \\q escape\"",
      "config colour=3",
      "drive 1",
      "bogus",
      "start now",
  };
  for (const char* line : lines) {
    EXPECT_EQ(run(kPrefix + line + "\nstart\n"), 2) << line;
    EXPECT_EQ(err.rfind("line 4: ", 0), 0u) << line << ": " << err;
  }
  // The over-long name gets its number too, and nothing is written.
  EXPECT_EQ(run(kPrefix + "start\nfile C:\\" + longName + " \"y\"\n"), 2);
  EXPECT_EQ(err.rfind("line 5: ", 0), 0u) << err;
  EXPECT_FALSE(fs::exists(dir.path / "x"));
}

TEST_F(ScenarioRun, ALineTheRunNeverReachesIsCheckedAsWell) {
  // The program ends at once (no home): the wait after it is still malformed.
  EXPECT_EQ(run("start\nexpect-exit 1\nwait nan\n"), 2);
  EXPECT_EQ(err.rfind("line 3: ", 0), 0u) << err;
}

TEST_F(ScenarioRun, LinesInTheWrongPlaceAreMalformed) {
  struct Case {
    const char* text;
    int line;
  };
  const Case cases[] = {
      {"home\ntype \"x\"\nstart\n", 2},
      {"home\nstart\nenv A=B\n", 3},
      {"home\nstart\ndrive D\n", 3},
      {"home\nstart\ngroup-home\n", 3},
      {"home\nexpect 1 1 \"x\"\nstart\n", 2},
      {"home\nfile D:\\X \"y\"\nstart\n", 2},  // drive D is not mapped
      {"home\n", 1},                           // no start
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run(c.text), 2) << c.text;
    EXPECT_EQ(err.rfind("line " + std::to_string(c.line) + ": ", 0), 0u) << c.text << err;
  }
}

TEST_F(ScenarioRun, FilesStayOnTheirDrive) {
  // Slashes separate components as backslashes do: this file is on drive C.
  EXPECT_EQ(run("file C:\\/abs/path \"y\"\nhome\nstart\nexpect-file C:\\abs\\path \"y\"\n"), 0) << err;
  EXPECT_EQ(dir.read("c/abs/path"), "y");
  // A link on the drive that leads off it is no way out.
  fs::create_directories(dir.path / "outside");
  fs::create_directory_symlink(dir.path / "outside", dir.path / "c" / "OUT");
  EXPECT_EQ(run("file C:\\OUT\\x \"y\"\nhome\nstart\n"), 2);
  EXPECT_FALSE(fs::exists(dir.path / "outside" / "x"));
  EXPECT_EQ(run("home\nstart\nexpect-no-file C:\\OUT\\x\n"), 2);
}

TEST_F(ScenarioRun, ADirectoryWhereAFileIsExpectedFailsTheCheck) {
  EXPECT_EQ(run("home\nstart\nexpect-file C:\\KELVOR \"x\"\n"), 1);
  EXPECT_NE(err.find("line 3: check failed: a directory"), std::string::npos) << err;
  EXPECT_EQ(run("home\nmkdir C:\\KELVOR\\MSTRPRG.NDX\nentry 1 \"T\" \"C:\\\\\" \"A.EXE\" \"\" 0 N N\nstart\n"), 2);
  EXPECT_EQ(err.rfind("line 3: ", 0), 0u) << err;
  EXPECT_EQ(run("home\nmkdir C:\\X\nfile C:\\X \"y\"\nstart\n"), 2);
  EXPECT_EQ(err.rfind("line 3: ", 0), 0u) << err;
}

// The companion script runs the binary of the companion directory, whatever
// that directory's name holds; without the directory the line is malformed.
TEST_F(ScenarioRun, ACompanionRunsTheBinaryBesideTheRunner) {
  const fs::path bin = dir.path / "it's bin";
  fs::create_directories(bin);
  dir.write("it's bin/kelvor-admin", "#!/bin/sh\necho \"ran $1\" > \"$0.out\"\n");
  fs::permissions(bin / "kelvor-admin", fs::perms::owner_all);
  dir.write("t.scn", "companion C:\\KELVOR\\ADMIN.EXE admin\nhome\nstart\n");
  ScenarioOptions o;
  o.drives['C'] = dir.path / "c";
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(runScenario(dir.path / "t.scn", o), 2);  // no companion directory
  err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.rfind("line 1: no companion program", 0), 0u) << err;
  o.companionDir = bin;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(runScenario(dir.path / "t.scn", o), 0);
  err = ::testing::internal::GetCapturedStderr();
  const fs::path script = dir.path / "c" / "KELVOR" / "ADMIN.EXE";
  ASSERT_EQ(::access(script.c_str(), X_OK), 0) << err;
  ASSERT_EQ(std::system(("'" + script.string() + "' x").c_str()), 0);
  EXPECT_EQ(dir.read("it's bin/kelvor-admin.out"), "ran x\n");
}

TEST_F(ScenarioRun, ASecondDriveIsAFreshDirectoryOfItsOwn) {
  EXPECT_EQ(run("drive D\nfile D:\\APP\\A.TXT \"d\"\nhome\nstart\nexpect-file D:\\APP\\A.TXT \"d\"\n"), 0) << err;
  EXPECT_FALSE(fs::exists(dir.path / "c" / "APP"));
}

// A picture goes below the pictures' directory, also once the program has
// ended; a link there that leads out of it is no way out.
TEST_F(ScenarioRun, PicturesGoBelowTheirDirectory) {
  EXPECT_EQ(run("home\nstart\nexpect 2 35 \"Kelvor V1.1\"\npicture sub/main.svg\n"), 0) << err;
  std::string svg = dir.read("pics/sub/main.svg");
  EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
  EXPECT_NE(svg.find(">Kelvor</text>"), std::string::npos);
  EXPECT_EQ(run("start\npicture end.svg\n"), 0) << err;  // no home: the program ends at once
  EXPECT_NE(dir.read("pics/end.svg").find("</svg>"), std::string::npos);
  fs::create_directories(dir.path / "outside");
  fs::create_directory_symlink(dir.path / "outside", dir.path / "pics" / "OUT");
  EXPECT_EQ(run("home\nstart\npicture OUT/x.svg\n"), 2);
  EXPECT_EQ(err.rfind("line 3: ", 0), 0u) << err;
  EXPECT_FALSE(fs::exists(dir.path / "outside" / "x.svg"));
}

TEST(ScenarioValues, ReadTheirWordsWhole) {
  EXPECT_EQ(scenarioNumber("0x1F"), 31);
  EXPECT_EQ(scenarioNumber("010"), 10);  // decimal, not octal
  EXPECT_EQ(scenarioNumber("-2147483648"), INT32_MIN);
  EXPECT_EQ(scenarioNumber("2147483648"), std::nullopt);
  for (const char* bad : {"", "-", "0x", "1 ", "1e3", "99999999999999999999"})
    EXPECT_EQ(scenarioNumber(bad), std::nullopt) << bad;
  EXPECT_EQ(scenarioWait("0.011"), 11000);
  EXPECT_EQ(scenarioWait("720"), 720 * kSecond);
  EXPECT_EQ(scenarioClock("1-5-1990", "9:00:00.5"), fromDateTime(1990, 1, 5, 9, 0, 0, 5));
  EXPECT_EQ(scenarioClock("02-29-1992", "00:00:00"), fromDateTime(1992, 2, 29, 0, 0, 0));
  EXPECT_EQ(scenarioClock("02-29-1991", "00:00:00"), std::nullopt);
  std::optional<ScenarioPath> p = scenarioPath("d:\\A/./B\\\\C");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->drive, 'D');
  EXPECT_EQ(p->parts, (std::vector<std::string>{"A", "B", "C"}));
}

// What a malformed line is told comes from its command's shape: the usage,
// or the message of the word at fault.
TEST(ScenarioLines, AreToldWhatIsWrongWithThem) {
  struct Case {
    std::vector<std::string> words;
    std::optional<std::string> error;
  };
  const Case cases[] = {
      {{"clock", "01-05-1990"}, "clock MM-DD-YYYY HH:MM:SS[.hh], a date of 1980 to 2099"},
      {{"clock", "02-30-1990", "09:00:00"}, "clock MM-DD-YYYY HH:MM:SS[.hh], a date of 1980 to 2099"},
      {{"env", "=x"}, "env NAME=VALUE"},
      {{"config"}, "config NAME=VALUE..."},
      {{"config", "securityMode=2", "colour"}, "config NAME=VALUE..."},
      {{"config", "lastEventDate=01-05-1990", "colour=3"}, "no configuration item colour"},
      {{"home", "x"}, "wrong number of words"},
      {{"companion", "C:\\A.EXE"}, "wrong number of words"},
      {{"companion", "C:\\A.EXE", "shell"}, "companion PATH admin|calc|mail"},
      {{"mkdir", "C:\\"}, "a drive's root is no file: C:\\"},
      {{"user", "PW", "12", "NAME"}, "user \"PASSWORD\" LEVEL \"NAME\""},
      {{"key", "Enter", "F11"}, "unknown key F11"},
      {{"key"}, "key NAME..."},
      {{"expect", "1", "81", "x"}, "no such column: 81"},
      {{"expect-cursor", "1", "81"}, std::nullopt},
      {{"expect-attr", "26", "0", "256"}, "no such row: 26"},
      {{"expect-tones", "-1"}, "not a number: -1"},
      {{"expect-exit", "-1"}, std::nullopt},
      {{"entry", "9999", "T", "D", "P", "", "0", "N", "N"}, std::nullopt},
      {{"bogus"}, "unknown command bogus"},
  };
  for (const Case& c : cases) EXPECT_EQ(scenarioLineError(c.words), c.error) << c.words[0];
}

}  // namespace
}  // namespace kelvor
