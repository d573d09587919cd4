/*
 * Checks how the installation's settings are read, from single text items up to the start of the
 * program. ItemReader splits the bytes into items, itemInteger turns them into numbers, and the
 * password functions undo the scrambling; readConfig combines these on a simulated drive C. The
 * fixture's install writes both files that readConfig looks for, and fatal turns an early end into
 * its message. A test must write its files and set the environment before it calls readConfig or
 * startUp.
 */
#include <gtest/gtest.h>

#include <random>

#include "scenario/scenario_text.h"
#include "session/config.h"
#include "session/config_items.h"
#include "session/password.h"
#include "support/test_support.h"
#include "system/services.h"

namespace kelvor {
namespace {

std::vector<std::string> readAll(std::string_view data) {
  ItemReader r(data);
  std::vector<std::string> items;
  while (std::optional<std::string> i = r.next()) items.push_back(*i);
  return items;
}

TEST(ConfigItems, LineEndsCommasQuotesAndBlanks) {
  using V = std::vector<std::string>;
  struct Case {
    std::string data;
    V items;
  };
  // Quotes keep commas and blanks, and what follows the closing quote up to the comma is dropped.
  // The end-of-file case is split into two literals because \x1A followed by b would be read as
  // one longer hex escape.
  const Case cases[] = {
      {"1\r\n2\r\n", V{"1", "2"}},
      {"1,2,3\r\n", V{"1", "2", "3"}},
      {"   lead\r\n", V{"lead"}},
      {"\"a, b\",c\r\n", V{"a, b", "c"}},
      {"\"  kept \"ignored,next\r\n", V{"  kept ", "next"}},
      {"\r\n\r\nx\r\n", V{"", "", "x"}},  // empty lines are empty items
      {"a\nb\rc", V{"a", "b", "c"}},      // bare LF or CR end a line too
      {"\"open\r\nnext\r\n", V{"open", "next"}},
      {"a\r\n\x1A"
       "b\r\n",
       V{"a"}},  // the DOS end-of-file mark
      {"", V{}},
  };
  for (const Case& c : cases) EXPECT_EQ(readAll(c.data), c.items) << c.data;
  // An item that is too long is cut, not refused.
  EXPECT_EQ(readAll(std::string(1000, 'x') + "\r\n")[0].size(), kMaxItemLength);
}

TEST(ConfigItems, IntegersReadLeadingDigitsElseZero) {
  struct Case {
    const char* item;
    int16_t value;
  };
  // Values outside 16 bits stop at the nearest limit instead of wrapping: 99999 gives 32767. The
  // 30-digit item would overflow 64 bits as well, so the limit has to hold while the digits are
  // being read.
  const Case cases[] = {{"3", 3},
                        {"-2", -2},
                        {"+7", 7},
                        {" 12", 12},
                        {"12abc", 12},
                        {"abc", 0},
                        {"", 0},
                        {"-", 0},
                        {"99999", 32767},
                        {"-99999", -32768},
                        {"123456789012345678901234567890", 32767}};
  for (const Case& c : cases) EXPECT_EQ(itemInteger(c.item), c.value) << c.item;
}

TEST(Password, ScramblingRoundTrips) {
  // Each character moves up by the step times its position, counted from 1, with 7 as the default
  // step.
  EXPECT_EQ(scramblePassword("AB"), std::string("\x48\x50"));  // 65 + 7, 66 + 14
  EXPECT_EQ(unscramblePassword(scramblePassword("SECRET")), "SECRET");
  // 3 - 7 would be negative; the result is a zero byte, not 252, and the length stays 1.
  EXPECT_EQ(unscramblePassword(std::string("\x03", 1)), std::string("\0", 1));  // below its step
  EXPECT_EQ(unscramblePassword(""), "");
}

TEST(Password, TheStepIsASettingOfTheInstallation) {
  using Env = std::map<std::string, std::string>;
  EXPECT_EQ(passwordStep(Env{}), 7);
  EXPECT_EQ(passwordStep(Env{{"KELVOR_PASSWORD_STEP", "11"}}), 11);
  // A step that is zero, negative, too large or not a number falls back to 7, so a bad setting
  // never stops the program or leaves passwords unshifted.
  for (const char* bad : {"0", "32", "-3", "x", "", "999999999999"})
    EXPECT_EQ(passwordStep(Env{{"KELVOR_PASSWORD_STEP", bad}}), 7) << bad;
  EXPECT_EQ(scramblePassword("AB", 11), std::string("LX"));  // 65 + 11, 66 + 22
}

struct ReadConfig : ::testing::Test {
  void install(const std::string& cnf) {
    sm.drive.write("KELVOR/KELVOR.CNF", cnf);
    sm.drive.write("KELVOR/DATES.LOG", "01-05-1990\r\n12-01-1989\r\n");
  }
  // An empty result means readConfig returned normally. Only ProgramExit is caught, and its code
  // must not be zero; any other exception fails the test.
  std::string fatal() {
    try {
      readConfig(k);
    } catch (const ProgramExit& e) {
      EXPECT_NE(e.code, 0);
      return e.message;
    }
    return "";
  }
  test::SimMachine sm;
  // Declared after sm because members are initialised in order and k is built from sm.m.
  Kelvor k{sm.m};
};

TEST_F(ReadConfig, ReadsTheItemsAndDerivesAttributes) {
  auto items = defaultConfigItems();
  items[0].second = "2";
  items[13].second = "Master";
  // The comma makes this a test of quoting too: unquoted, the title would be split and every later
  // item would move by one.
  items[21].second = "Acme, Inc.";
  install(configFileText(items) + "24th item ignored\r\n");
  readConfig(k);
  EXPECT_EQ(k.config.securityMode, 2);
  EXPECT_EQ(k.config.masterPassword, "Master");
  EXPECT_EQ(k.config.organisationTitle, "Acme, Inc.");
  EXPECT_EQ(k.config.eventCommand, "NONE");
  EXPECT_EQ(k.config.boxAttr, 0x1E);
  EXPECT_EQ(k.config.titleAttr, 0x4F);
  EXPECT_EQ(k.config.plainAttr, 7);
  EXPECT_EQ(k.config.lastEventDate, "01-05-1990");
  EXPECT_EQ(k.config.lastPurgeDate, "12-01-1989");
  EXPECT_EQ(currentDirText(sm.m.drives, 'C'), "\\KELVOR");
}

TEST_F(ReadConfig, TheMasterPasswordUnscramblesWithTheInstallationsStep) {
  auto items = defaultConfigItems();
  items[13].second = "Master";
  sm.m.env["KELVOR_PASSWORD_STEP"] = "3";
  // The file is written with the step the environment names. Written with 3 and read with 7, 'M'
  // (77) would come back as 80 - 7 = 73, an 'I'.
  install(configFileText(items, 3));
  readConfig(k);
  EXPECT_EQ(k.config.masterPassword, "Master");
}

TEST_F(ReadConfig, MissingFileKeepsTheValues) {
  // Only KELVOR.CNF is absent here, which is not fatal. A missing directory or DATES.LOG would end
  // the program, so this write is needed.
  sm.drive.write("KELVOR/DATES.LOG", "01-05-1990\r\n01-05-1990\r\n");
  k.config.securityMode = 2;
  readConfig(k);
  EXPECT_EQ(k.config.securityMode, 2);
  EXPECT_EQ(k.config.plainAttr, 7);
}

TEST_F(ReadConfig, FatalEnds) {
  // The steps build on each other: first no directory, then only KELVOR.CNF, then both files with
  // too few items. Their order can't be changed.
  EXPECT_EQ(fatal(), "Path not found");  // no \KELVOR
  sm.drive.write("KELVOR/KELVOR.CNF", configFileText(defaultConfigItems()));
  EXPECT_EQ(fatal(), "File not found");  // no DATES.LOG
  std::string shortFile;
  // One item short of the 23 that readConfig needs.
  for (int i = 0; i < 22; ++i) shortFile += "0\r\n";
  install(shortFile);
  EXPECT_EQ(fatal(), "Input past end of file");
}

TEST_F(ReadConfig, TheDatesAreTwoTextItems) {
  struct Case {
    const char* dates;
    const char* event;
    const char* purge;
    const char* fatal;
  };
  // The dates follow the item rules, so commas and quotes work as in KELVOR.CNF. When the second
  // date is missing, the first is not kept either.
  const Case cases[] = {
      {"01-05-1990\r\n12-01-1989\r\n", "01-05-1990", "12-01-1989", ""},
      {"01-05-1990, 12-01-1989\r\n", "01-05-1990", "12-01-1989", ""},  // one line, a comma between
      {"01-05-1990,12-01-1989", "01-05-1990", "12-01-1989", ""},       // no line end at all
      {"\"01-05-1990\"\n12-01-1989\n", "01-05-1990", "12-01-1989", ""},
      {"01-05-1990\r\n", "", "", "Input past end of file"},
      {"", "", "", "Input past end of file"},
  };
  for (const Case& c : cases) {
    install(configFileText(defaultConfigItems()));
    sm.drive.write("KELVOR/DATES.LOG", c.dates);
    // Without this reset the dates of the round before would remain, and the cases that expect
    // empty ones would fail.
    k.config = Config{};
    EXPECT_EQ(fatal(), c.fatal) << c.dates;
    EXPECT_EQ(k.config.lastEventDate, c.event) << c.dates;
    EXPECT_EQ(k.config.lastPurgeDate, c.purge) << c.dates;
  }
}

// Whatever drive a program or a shell left current, the home is on drive C.
TEST_F(ReadConfig, ReadsFromDriveCWhicheverDriveIsCurrent) {
  test::TempDir d;
  d.write("KELVOR/x", "");  // a \KELVOR on drive D must not be taken for the home
  sm.m.drives.roots['D' - 'A'] = d.path;
  install(configFileText(defaultConfigItems()));
  selectDrive(sm.m, "D:");
  readConfig(k);
  EXPECT_EQ(sm.m.drives.current, 'C');
  EXPECT_EQ(currentDirText(sm.m.drives, 'C'), "\\KELVOR");
  EXPECT_EQ(k.config.lastEventDate, "01-05-1990");
}

TEST_F(ReadConfig, RandomBytesNeverCrash) {
  // The fixed seed gives the same 200 files on every run, so a failure can be repeated. DATES.LOG
  // is valid each time, which leaves too few items as the only accepted way to end.
  std::mt19937 rng(42);
  for (int round = 0; round < 200; ++round) {
    std::string junk(rng() % 400, '\0');
    for (char& c : junk) c = static_cast<char>(rng());
    install(junk);
    std::string msg = fatal();
    EXPECT_TRUE(msg.empty() || msg == "Input past end of file") << msg;
  }
}

TEST_F(ReadConfig, StartUpProtectsStartUpFilesInModeThree) {
  auto items = defaultConfigItems();
  items[0].second = "3";
  install(configFileText(items));
  sm.drive.write("AUTOEXEC.BAT", "@echo off\r\n");
  EXPECT_EQ(startUp(k), Flow::SessionGate);
  // Bits 1 and 2 of a DOS attribute are read-only and hidden; both must be set.
  EXPECT_EQ(fileAttributes(sm.m, "C:\\AUTOEXEC.BAT") & 3, 3);
  EXPECT_EQ(currentDirText(sm.m.drives, 'C'), "\\KELVOR");
  EXPECT_EQ(k.parameterChars, "0123456789\\/_'.,:-abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  EXPECT_FALSE(sm.m.printScreenEnabled);
}

TEST_F(ReadConfig, ModeOneOpensTheShellToEveryone) {
  auto items = defaultConfigItems();
  items[0].second = "1";
  // A value other than 0, so that the 0 expected below can't simply come from this item.
  items[1].second = "5";
  install(configFileText(items));
  startUp(k);
  EXPECT_EQ(k.config.dosShellLevel, 0);
}

}  // namespace
}  // namespace kelvor
