/*
 * Checks how a catalogue entry becomes a run and what launchProgram does around it: the level,
 * directory and file checks, the parameter field, the marker file, the error box, the pause and
 * the usage logs. The Launch fixture puts one entry in the item table, starts it on a simulated
 * machine and answers each wait for a key from a queue that the test fills beforehand. Checks that
 * need the screen or the drive in mid-launch are made inside those answers. An empty result means
 * that the entry was refused or given up before the run; a failed run still returns to the main
 * screen and menu.
 */
#include "menu/launcher.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "menu/key_script.h"
#include "session/config.h"
#include "support/catalogue_fixture.h"
#include "system/files.h"
#include "system/services.h"

namespace kelvor {
namespace {

using test::programEntry;

TEST(RunForm, ChosenFromTheParameters) {
  struct Case {
    const char* name;
    const char* directory;
    const char* programFile;
    const char* parameters;
    RunForm form;
  };
  using std::string;
  // The first character of a command tail counts those between it and the closing carriage return:
  // "/c C:\UTIL\BACKUP  /Y" has 3 + 8 + 6 + 4 = 21, hence \x15. The interpreter forms drop the
  // extension and put a blank after the name, so a blank kept from the parameters makes two. The
  // empty tail needs its length of 2 spelled out, because a string built from the bare literal
  // would stop at the zero.
  const Case cases[] = {
      {"interpreter, this program staying in memory",
       "C:\\UTIL\\",
       "TOOL.EXE",
       "*S* /X",
       {RunMode::Interpreter, "", "", "TOOL  /X"}},
      {"command interpreter swapped, the blank after the prefix kept",
       "C:\\UTIL\\",
       "BACKUP.BAT",
       "%C /Y",
       {RunMode::CommandInterpreter, "C:\\COMMAND.COM", string("\x15/c C:\\UTIL\\BACKUP  /Y\r"), ""}},
      {"plain: the file alone, an empty tail",
       "C:\\WP\\",
       "WP.EXE",
       "",
       {RunMode::Plain, "WP.EXE", string("\0\r", 2), ""}},
      {"with parameters: the full name, no blank in front",
       "C:\\WP\\",
       "WP.EXE",
       "REPORT",
       {RunMode::WithParameters, "C:\\WP\\WP.EXE", string("\x06REPORT\r"), ""}},
      {"interpreter with nothing after the prefix",
       "C:\\UTIL\\",
       "TOOL.EXE",
       "*S*",
       {RunMode::Interpreter, "", "", "TOOL "}},
      {"a name without a point is taken whole",
       "C:\\UTIL\\",
       "TOOL",
       "%CDIR",
       {RunMode::CommandInterpreter, "C:\\COMMAND.COM", string("\x13/c C:\\UTIL\\TOOL DIR\r"), ""}},
      {"prefixes are case-sensitive",
       "C:\\UTIL\\",
       "TOOL.EXE",
       "*s* /X",
       {RunMode::WithParameters, "C:\\UTIL\\TOOL.EXE", string("\x06*s* /X\r"), ""}},
      {"lower-case %c",
       "C:\\UTIL\\",
       "TOOL.EXE",
       "%c",
       {RunMode::WithParameters, "C:\\UTIL\\TOOL.EXE", string("\x02%c\r"), ""}},
      {"a prefix counts only at the start",
       "C:\\UTIL\\",
       "TOOL.EXE",
       " *S*",
       {RunMode::WithParameters, "C:\\UTIL\\TOOL.EXE", string("\x04 *S*\r"), ""}},
  };
  for (const Case& c : cases) {
    // Parameters come from the catalogue padded to 30 characters.
    RunForm f = buildRunForm(programEntry("Title", c.directory, c.programFile, c.parameters));
    EXPECT_TRUE(f == c.form) << c.name << ": [" << f.programName << "] [" << f.commandTail << "] [" << f.shellCommand
                             << "]";
  }
}

// Holds user, date and start time while a launch is under way. One found at the next launch stands
// for a run that did not end properly.
constexpr const char* kMarker = "KELVOR/KELVOR.TMP";

// One launch of row 3 of the item table. The program cannot start
// (whichever executor runs it), so every run ends on the error box first.
struct Launch : ::testing::Test {
  Launch() {
    Config& c = k.config;
    // Box and title colours differ so that an attribute tells which set was used: 0x1E is
    // background 1 with foreground 14, 0x4F is background 4 with foreground 15.
    c.boxForeground = 14, c.boxBackground = 1, c.boxAttr = 0x1E;
    c.titleForeground = 15, c.titleBackground = 4, c.titleAttr = 0x4F;
    c.plainAttr = 7;
    c.logUnhp = c.logPnh = c.logPnhu = "N";
    k.parameterChars = buildParameterChars();
    k.session = Session{"Mary Jones", "5", "", "08:30:00", "01-05-1990"};
    km.drive.write("KELVOR/DATES.LOG", "01-05-1990\r\n01-05-1990\r\n");
    km.drive.write("WP/WP.EXE", "not a program");
    km.backend.clock = fromDateTime(1990, 1, 5, 9, 0, 0);
    // Each wait for a key uses up one answer, and a wait with none left throws, so an unexpected
    // prompt fails the test instead of hanging it. The answer is copied out first, since erase
    // destroys the stored one.
    km.backend.script = [this](Machine& m) {
      if (onKeyWait.empty()) throw std::logic_error("the launch waits for one key too many");
      auto step = onKeyWait.front();
      onKeyWait.erase(onKeyWait.begin());
      m.pushKey(step(m));
    };
  }
  std::optional<Flow> launch(const CatalogueEntry& e) {
    // Row 3 is index 2, as selectedItem counts from 1.
    s.itemTable[2] = e;
    s.selectedItem = 3;
    return launchProgram(k, s);
  }
  // The answer to the next wait for a key.
  void then(KeyCode key, std::function<void(Machine&)> look = {}) {
    // The look runs before its key is pushed, so it sees screen, files and machine as they stand
    // while the launch is waiting.
    onKeyWait.push_back([key, look](Machine& m) {
      if (look) look(m);
      return key;
    });
  }
  bool exists(const std::string& rel) const { return std::filesystem::exists(km.drive.path / rel); }
  // Virtual time: waits for anything but a key move the clock straight to their deadline, so a
  // message shown for six seconds costs the test no real time.
  Micros elapsed() const { return km.backend.clock - fromDateTime(1990, 1, 5, 9, 0, 0); }

  test::KeyScriptMachine km;
  Kelvor k{km.m};
  MenuState s;
  std::vector<std::function<KeyCode(Machine&)>> onKeyWait;
};

// The fixture has put this file on the drive, so the directory and file checks pass and only the
// start itself fails.
CatalogueEntry wordProcessor(std::string parameters = "") {
  return programEntry("Word processor", "C:\\WP\\", "WP.EXE", parameters);
}

TEST_F(Launch, LevelTooLowIsRefusedForSixSeconds) {
  CatalogueEntry e = wordProcessor();
  // One above the level "5" of the fixture's session.
  e.level = "6";
  EXPECT_FALSE(launch(e));
  // The two corner characters pin the box to rows 19 to 23 and columns 10 to 39.
  EXPECT_EQ(km.ch(19, 10), 0xD5);
  EXPECT_EQ(km.ch(23, 39), 0xBE);
  EXPECT_EQ(km.attr(19, 10), 0x1E);
  EXPECT_EQ(km.text(20, 12, 21), "Security level is not");
  EXPECT_EQ(km.text(21, 12, 21), "high enough to run...");
  EXPECT_EQ(km.text(22, 12, 25), e.title);
  EXPECT_EQ(km.attr(22, 12), 0x1E);
  EXPECT_EQ(elapsed(), 6 * kSecond);
  EXPECT_FALSE(exists(kMarker));
}

TEST_F(Launch, MissingDirectoryBeepsForFourSecondsAndMakesDriveCCurrent) {
  test::TempDir d;
  // Drive D exists here, so it is the directory that is missing and not the drive.
  km.m.drives.roots['D' - 'A'] = d.path;
  EXPECT_FALSE(launch(programEntry("Gone", "D:\\NOPE\\", "X.EXE")));
  EXPECT_EQ(km.backend.bells, 1);
  EXPECT_EQ(km.ch(19, 10), 0xD5);
  EXPECT_EQ(km.ch(22, 43), 0xBE);
  EXPECT_EQ(km.attr(19, 10), 0x4F);
  EXPECT_EQ(km.text(20, 12, 8), "D:\\NOPE\\");
  EXPECT_EQ(km.text(21, 12, 15), "does not exist.");
  EXPECT_EQ(km.attr(21, 12), 0x4F);
  EXPECT_EQ(elapsed(), 4 * kSecond);
  EXPECT_EQ(km.m.drives.current, 'C');
}

TEST_F(Launch, MissingFileBeepsForFourSecondsAndLeavesTheEntrysDrive) {
  test::TempDir d;
  // Another file makes the directory exist, which takes the launch past the directory check to the
  // file check.
  d.write("WP/OTHER.EXE", "");
  km.m.drives.roots['D' - 'A'] = d.path;
  EXPECT_FALSE(launch(programEntry("Gone", "D:\\WP\\", "WP.EXE")));
  EXPECT_EQ(km.backend.bells, 1);
  EXPECT_EQ(km.text(20, 12, 6), "WP.EXE");
  EXPECT_EQ(km.text(21, 12, 15), "does not exist.");
  EXPECT_EQ(elapsed(), 4 * kSecond);
  EXPECT_EQ(km.m.drives.current, 'D');
}

TEST_F(Launch, EscInTheParameterFieldStartsNothing) {
  CatalogueEntry e = wordProcessor("REPORT");
  e.askParameters = "Y";
  // The Z is typed into the field before Esc, so the launch is given up even with a change already
  // made. The look reads the field before the Z arrives.
  then('Z', [](Machine& m) {
    // video.at counts rows and columns from 0, so this is row 21, column 12 in the terms of
    // km.text.
    EXPECT_EQ(m.video.at(0, 20, 11).ch, 'R');  // the stored text in the field
    EXPECT_EQ(m.video.at(0, 20, 11).attr, 0x74);
  });
  then(key::Esc);
  EXPECT_FALSE(launch(e));
  EXPECT_EQ(km.text(20, 19, 16), "Enter parameters");
  EXPECT_EQ(km.attr(20, 19), 0x4F);
  EXPECT_EQ(km.ch(22, 43), 0xBE);
  EXPECT_FALSE(exists(kMarker));
  EXPECT_EQ(km.m.drives.current, 'C');
}

TEST_F(Launch, SevenExitKeysEndTheParameterField) {
  CatalogueEntry e = wordProcessor("REPORT");
  e.askParameters = "Y";
  // The slash and the Q overwrite the first two characters, turning REPORT into /QPORT. PgDn only
  // beeps and leaves the field open; PgUp ends it and the launch goes on.
  for (KeyCode key : {KeyCode{'/'}, KeyCode{'Q'}, key::PgDn, key::PgUp}) then(key);
  then('x');  // the error box of the run
  EXPECT_EQ(launch(e), Flow::MainScreenAndMenu);
  EXPECT_EQ(km.backend.bells, 2);  // PgDn is not among them; then the error box
  // The edited text goes back into the item table, padded to the field's 30 characters.
  EXPECT_EQ(s.itemTable[2].parameters, "/QPORT" + std::string(24, ' '));
  EXPECT_TRUE(onKeyWait.empty());
}

TEST_F(Launch, RunWithPauseReturningScreenAndThreeEqualUsageRecords) {
  k.config.logUnhp = k.config.logPnh = k.config.logPnhu = "Y";
  CatalogueEntry e = wordProcessor();
  e.pauseAfter = "Y";
  Session before = k.session;
  // The error box comes up while the launch is still open: the marker is there and print screen is
  // enabled. Both are undone before the pause.
  then('x', [this](Machine& m) {
    EXPECT_NE(k.errorCode, 0);
    EXPECT_EQ(km.text(11, 12, 14), "Kelvor -ERROR-");
    EXPECT_TRUE(m.printScreenEnabled);
    EXPECT_EQ(m.drives.cwd['C' - 'A'], "WP");  // the program's directory is current
    EXPECT_EQ(km.drive.read(kMarker), "Mary Jones\r\n01-05-1990\r\n09:00:00\r\n");
  });
  then('y', [this](Machine& m) {
    EXPECT_EQ(km.text(25, 24, 33), "Press any key to return to Kelvor");
    EXPECT_EQ(km.attr(25, 24), 0xAF);
    EXPECT_FALSE(m.printScreenEnabled);
    EXPECT_FALSE(exists(kMarker));
    // The clock moves only during the pause, yet the records below end at 11:12, so they must be
    // written after the pause key.
    km.backend.clock += (2 * 60 + 12) * 60 * kSecond;  // the user comes back at 11:12
  });
  EXPECT_EQ(launch(e), Flow::MainScreenAndMenu);

  EXPECT_EQ(km.text(1, 1, 34), "Returning to Kelvor               ");
  EXPECT_EQ(km.attr(1, 1), 0x4E);
  EXPECT_EQ(km.attr(1, 40), 0xAF);  // cleared in the pause prompt's colours
  // Columns are 12 for the file, 5 each for start, end and duration, 10 for the date and 25 for
  // the user, 62 in all. The PNH log takes the same record without the user, which leaves 37.
  const std::string record = "WP.EXE      09:0011:12 2.2 01-05-1990MARY JONES               ";
  ASSERT_EQ(record.size(), 62u);
  EXPECT_EQ(km.drive.read("KELVOR/UNHP.LOG"), record);
  EXPECT_EQ(km.drive.read("KELVOR/PNH.LOG"), record.substr(0, 37));
  EXPECT_EQ(km.drive.read("KELVOR/PNHU.LOG"), record);
  EXPECT_FALSE(exists("KELVOR/UNHU.LOG"));
  // The key pushed was a small y; lastKey holds it as a capital.
  EXPECT_EQ(k.lastKey, "Y");
  EXPECT_EQ(k.session.userName, before.userName);
  EXPECT_EQ(km.m.drives.cwd['C' - 'A'], "WP");
}

TEST_F(Launch, DiskDrivePictureOnTheScreenClearedInTheErrorBoxColours) {
  then('x');
  EXPECT_EQ(launch(wordProcessor()), Flow::MainScreenAndMenu);
  struct Cell {
    int row, col;
    uint8_t ch, attr;
  };
  // Cells on both sides of each change in the picture, which covers rows 10 to 13 and columns 30
  // to 49. The three cells with 0x1E lie just outside and show that nothing spills over.
  const Cell cells[] = {{10, 30, ' ', 0x70}, {10, 31, 220, 0xAC}, {10, 32, 220, 0xAC}, {10, 33, ' ', 0x70},
                        {10, 49, ' ', 0x70}, {11, 34, ' ', 0x70}, {11, 35, 220, 0x70}, {11, 38, 220, 0x70},
                        {11, 39, 219, 0x70}, {11, 40, 219, 0x70}, {11, 41, 220, 0x70}, {11, 44, 220, 0x70},
                        {11, 45, ' ', 0x70}, {12, 38, ' ', 0x70}, {12, 39, 223, 0x70}, {12, 40, 223, 0x70},
                        {12, 41, ' ', 0x70}, {13, 30, ' ', 0x70}, {13, 49, ' ', 0x70}, {13, 50, ' ', 0x1E},
                        {9, 30, ' ', 0x1E},  {14, 40, ' ', 0x1E}};
  for (const Cell& c : cells) {
    EXPECT_EQ(km.ch(c.row, c.col), c.ch) << c.row << "," << c.col;
    EXPECT_EQ(km.attr(c.row, c.col), c.attr) << c.row << "," << c.col;
  }
}

TEST_F(Launch, MarkerLeftBehindIsLoggedAsAnErrorSessionFromItsOwnDateAndTime) {
  km.backend.clock = fromDateTime(1990, 1, 5, 0, 20, 0);
  // The session's own login differs from the marker's name, date and time, so a mix-up of the two
  // would show in the record or in the session afterwards.
  k.session = Session{"Mary Jones", "5", "", "00:10:00", "01-05-1990"};
  km.drive.write(kMarker, "John Smith\r\n01-04-1990\r\n23:50:00\r\n");
  // By now the old marker has been replaced by the one of this launch.
  then('x', [this](Machine&) { EXPECT_EQ(km.drive.read(kMarker), "Mary Jones\r\n01-05-1990\r\n00:20:00\r\n"); });
  EXPECT_EQ(launch(wordProcessor()), Flow::MainScreenAndMenu);
  // 23:50 on the day before to 00:20: half an hour.
  EXPECT_EQ(km.drive.read("KELVOR/UNHU.LOG"), "-ERROR- JOHN SMITH       23:5000:20 .5  01-05-1990");
  EXPECT_EQ(k.session.userName, "Mary Jones");
  EXPECT_EQ(k.session.loginTime, "00:10:00");
  EXPECT_EQ(k.session.loginDate, "01-05-1990");
  EXPECT_FALSE(exists(kMarker));
}

TEST_F(Launch, MarkerThatCannotBeDeletedIsLoggedOncePerLaunch) {
  km.drive.write(kMarker, "John Smith\r\n01-05-1990\r\n08:00:00\r\n");
  // Attribute 1 is the DOS read-only bit, which keeps the marker from being deleted.
  setFileAttributes(km.m, "C:\\KELVOR\\KELVOR.TMP", 1);
  then('x');
  EXPECT_EQ(launch(wordProcessor()), Flow::MainScreenAndMenu);
  // 50 characters are exactly one session record.
  EXPECT_EQ(km.drive.read("KELVOR/UNHU.LOG").size(), 50u);
}

TEST_F(Launch, AnEmptyLeftOverMarkerWasNeverALaunchAndIsNotLogged) {
  km.drive.write(kMarker, "");
  then('x', [this](Machine&) { EXPECT_EQ(km.drive.read(kMarker), "Mary Jones\r\n01-05-1990\r\n09:00:00\r\n"); });
  EXPECT_EQ(launch(wordProcessor()), Flow::MainScreenAndMenu);
  EXPECT_FALSE(exists("KELVOR/UNHU.LOG"));
  EXPECT_FALSE(exists(kMarker));
}

TEST_F(Launch, ADriveFullOfKelvorsSaysSoInWordsAndStartsNothing) {
  test::AllSlotsHeld live(km.drive, "KELVOR.TMP");
  if (!live.ready) GTEST_SKIP() << "fewer descriptors than slots";
  // A script that really runs and leaves a file, so that a missing RAN shows the launch was
  // stopped and not that the program could not start.
  km.drive.write("WP/WP.EXE", "#!/bin/sh\ntouch RAN\n");
  std::filesystem::permissions(km.drive.path / "WP/WP.EXE", std::filesystem::perms::owner_all);
  executorStartUp(km.m, k.executor);
  then('x', [this](Machine&) {
    EXPECT_EQ(k.errorCode, 4);
    EXPECT_EQ(km.ch(10, 10), 0xD5);
    EXPECT_EQ(km.ch(15, 43), 0xBE);
    EXPECT_EQ(km.text(11, 12, 14), "Kelvor -ERROR-");
    EXPECT_EQ(km.text(12, 12, 14), "The code is 4 ");
    EXPECT_EQ(km.text(13, 12, 31), "Too many Kelvors on this drive ");
    EXPECT_EQ(km.text(14, 12, 13), "Press any key");
    EXPECT_EQ(km.attr(13, 12), 0x1E);
  });
  EXPECT_EQ(launch(wordProcessor()), Flow::MainScreenAndMenu);
  EXPECT_TRUE(onKeyWait.empty());
  EXPECT_FALSE(exists("WP/RAN"));
  // Markers held by live Kelvors are not leftovers, so none is logged as an error session.
  EXPECT_FALSE(exists("KELVOR/UNHU.LOG"));
}

TEST_F(Launch, DriveCFullStopsTheFirstUsageRecordAndTheLaterOnes) {
  k.config.logUnhp = k.config.logPnh = k.config.logPnhu = "Y";
  // One byte short of the 2050 that a log record needs. The first key answers the error box of the
  // failed run, the second the box for the full drive.
  km.m.env["KELVOR_FREE_BYTES_C"] = "2049";
  then('x');
  then('y', [this](Machine&) { EXPECT_EQ(k.errorCode, 61); });
  EXPECT_EQ(launch(wordProcessor()), Flow::MainScreenAndMenu);
  EXPECT_TRUE(onKeyWait.empty());
  EXPECT_EQ(km.drive.read("KELVOR/UNHP.LOG"), "");  // opened before the space test, nothing written
  // After the first failure the other two logs are not even opened.
  EXPECT_FALSE(exists("KELVOR/PNH.LOG"));
  EXPECT_FALSE(exists("KELVOR/PNHU.LOG"));
}

TEST_F(Launch, AWriteThatFailsBeforeTheRunShowsItsCodeAndStartsNothing) {
  // The program would leave a file behind; the pause would ask for a key.
  km.drive.write("WP/WP.EXE", "#!/bin/sh\ntouch RAN\n");
  std::filesystem::permissions(km.drive.path / "WP/WP.EXE", std::filesystem::perms::owner_all);
  executorStartUp(km.m, k.executor);
  struct Case {
    const char* what;
    rlim_t room;  // bytes a file can take
    int code;
  };
  // Eight bytes cannot take the marker, whose first line alone is 12 with its line end. With 4096
  // the marker fits and the swap file is the one that fails.
  const Case cases[] = {
      {"the marker", 8, 61},
      {"the swap file", 4096, execstatus::SwapShort},
  };
  for (const Case& c : cases) {
    // Logs and pause are switched on so that their absence means something: a launch that never
    // started must neither record a use nor ask for a key.
    k.config.logUnhp = k.config.logPnh = k.config.logPnhu = "Y";
    CatalogueEntry e = wordProcessor();
    e.pauseAfter = "Y";
    then('x', [this, &c](Machine&) { EXPECT_EQ(k.errorCode, c.code) << c.what; });
    std::optional<Flow> f;
    {
      // The limit is meant for the launch alone, so it lives in a block of its own and the checks
      // come after it.
      test::FileSizeLimit full(c.room);
      f = launch(e);
    }
    EXPECT_EQ(f, Flow::MainScreenAndMenu) << c.what;
    EXPECT_TRUE(onKeyWait.empty()) << c.what;  // no pause after the error box
    EXPECT_NE(km.text(25, 24, 33), "Press any key to return to Kelvor") << c.what;
    EXPECT_FALSE(exists("WP/RAN")) << c.what;
    // Nothing logged, nothing left in C:\KELVOR but what was there.
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(km.drive.path / "KELVOR"))
      left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"DATES.LOG"}) << c.what;
    EXPECT_TRUE(k.executor.swapFile.empty()) << c.what;
  }
}

TEST_F(Launch, InterpreterFormAsksNothingOfTheExecutor) {
  km.drive.write("UTIL/TOOL.EXE", "not a program");
  // Nothing checks that these answers are used; they keep a wrong turn into an error box from
  // throwing, so the checks below can report it.
  onKeyWait.assign(3, [](Machine&) { return KeyCode{'x'}; });  // for an error box, if one comes
  EXPECT_EQ(launch(programEntry("Tool", "C:\\UTIL\\", "TOOL.EXE", "*S* /X")), Flow::MainScreenAndMenu);
  EXPECT_EQ(k.executor.swapFile, "");
  EXPECT_FALSE(k.executor.avoidEms);
  EXPECT_FALSE(exists(kMarker));
}

TEST_F(Launch, RootDirectoryEntryRunsInTheRoot) {
  km.drive.write("GO.EXE", "not a program");
  // The current directory is kept without drive or leading backslash, so the root is the empty
  // string.
  then('x', [](Machine& m) { EXPECT_EQ(m.drives.cwd['C' - 'A'], ""); });
  EXPECT_EQ(launch(programEntry("Go", "C:\\", "GO.EXE")), Flow::MainScreenAndMenu);
}

}  // namespace
}  // namespace kelvor
