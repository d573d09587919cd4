/*
 * Checks the DOS-style file, drive, directory, keyboard and waiting services on a simulated
 * machine whose C: drive is a directory of the host. The fixture lays down two small files and
 * makes C: current before each test; a test then acts through DOS names and can look at the
 * outcome on the host side through sm.drive. One test sets a second machine with a bare backend
 * beside the simulated one, to tell the two kinds apart.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <optional>

#include "support/test_support.h"
#include "system/files.h"
#include "system/services.h"

namespace kelvor {
namespace {

struct Services : ::testing::Test {
  void SetUp() override {
    sm.drive.write("KELVOR/DENY.LOG", "deny");
    sm.drive.write("KELVOR/PNH.LOG", "pnh");
    sm.m.drives.current = 'C';
  }
  test::SimMachine sm;
  // Bound to the machine inside sm, so it stays below sm: members are initialised in the order of
  // declaration.
  Machine& m = sm.m;
};

TEST_F(Services, FileServicesAnswerZeroOrMinusOne) {
  EXPECT_EQ(fileExists(m, "C:\\KELVOR\\DENY.LOG"), 0);
  EXPECT_EQ(fileExists(m, "c:\\kelvor\\deny.log"), 0);
  EXPECT_EQ(fileExists(m, "C:\\KELVOR"), 0);  // directories are found too
  EXPECT_EQ(fileExists(m, ""), -1);
  EXPECT_EQ(fileExists(m, "C:\\KELVOR\\NONE.LOG"), -1);
  EXPECT_EQ(deleteFile(m, "C:\\KELVOR\\NONE.LOG"), -1);
  EXPECT_EQ(deleteFile(m, ""), -1);
  EXPECT_EQ(renameFile(m, "C:\\KELVOR\\NONE.LOG", "C:\\KELVOR\\NONE.OLD"), -1);
  EXPECT_EQ(renameFile(m, "", "X"), -1);
  // DOS renames never replace: PNH.LOG stays.
  EXPECT_EQ(renameFile(m, "C:\\KELVOR\\DENY.LOG", "C:\\KELVOR\\PNH.LOG"), -1);
  EXPECT_EQ(sm.drive.read("KELVOR/PNH.LOG"), "pnh");
  EXPECT_EQ(renameFile(m, "C:\\KELVOR\\DENY.LOG", "C:\\KELVOR\\DENY.OLD"), 0);
  EXPECT_EQ(sm.drive.read("KELVOR/DENY.OLD"), "deny");
  EXPECT_EQ(deleteFile(m, "C:\\KELVOR\\DENY.OLD"), 0);
  EXPECT_EQ(fileExists(m, "C:\\KELVOR\\DENY.OLD"), -1);
}

TEST_F(Services, ReadOnlyAttributeGuardsTheFile) {
  // 3 has bit 0 set, the read-only attribute, which the host shows as a file without any write
  // bit. 32 has bit 0 clear, so the later call lifts the guard and the delete goes through.
  setFileAttributes(m, "C:\\KELVOR\\PNH.LOG", 3);
  EXPECT_EQ(fileAttributes(m, "C:\\KELVOR\\PNH.LOG") & 1, 1);
  struct stat st {};
  ASSERT_EQ(::stat((sm.drive.path / "KELVOR" / "PNH.LOG").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0222, 0u);
  EXPECT_EQ(deleteFile(m, "C:\\KELVOR\\PNH.LOG"), -1);
  setFileAttributes(m, "C:\\KELVOR\\PNH.LOG", 32);
  EXPECT_EQ(fileAttributes(m, "C:\\KELVOR\\PNH.LOG") & 1, 0);
  EXPECT_EQ(deleteFile(m, "C:\\KELVOR\\PNH.LOG"), 0);
}

TEST_F(Services, DrivesAreNamedByACapitalLetter) {
  EXPECT_GT(diskFreeSpace(m, "C:\\"), 0);
  EXPECT_EQ(diskFreeSpace(m, "c:\\"), -1);
  EXPECT_EQ(diskFreeSpace(m, ""), -1);
  EXPECT_EQ(diskFreeSpace(m, "Q:"), -1);
  m.env["KELVOR_FREE_BYTES_C"] = "2049";
  EXPECT_EQ(diskFreeSpace(m, "C:"), 2049);
  selectDrive(m, "c:");  // lower case selects nothing
  selectDrive(m, "");
  EXPECT_EQ(m.drives.current, 'C');
}

// The free-space hook is the simulated machine's: a real Kelvor takes its
// environment from the user and reports the disk as it is.
struct RealMachine : Backend {
  Micros now() override { return 0; }
  void wait(Machine&, Micros, bool) override {}
  void present(const Machine&) override {}
  void bell() override {}
  void playTone(int, Micros) override {}
};

TEST_F(Services, FreeSpaceHookIsTheSimulatedMachines) {
  RealMachine real;
  Machine host(real);
  // Both machines have the same directory as C:, so a different answer comes from the backend and
  // not from the disk. The index counts from A, which puts C at 2.
  host.drives.roots['C' - 'A'] = sm.drive.path;
  constexpr int32_t kPlenty = 1'000'000;  // what the test's disk has, well beyond any hook value below
  ASSERT_GT(diskFreeSpace(host, "C:"), kPlenty);
  struct Case {
    const char* value;
    std::optional<int32_t> simulated;  // none: the disk as it is
  } cases[] = {
      {"2049", 2049},
      {"0", 0},
      {"-1", -1},
      {"-5", -1},
      {"99999999999", 2147483647},
      {"lots", std::nullopt},
      {"", std::nullopt},
      {"12kb", std::nullopt},
  };
  // A negative number reads as -1, and 99999999999 is held at the largest int32_t. Text that is
  // not a number to its end, such as "12kb", counts as no hook.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    m.env["KELVOR_FREE_BYTES_C"] = c.value;
    host.env["KELVOR_FREE_BYTES_C"] = c.value;
    if (c.simulated) {
      EXPECT_EQ(diskFreeSpace(m, "C:"), *c.simulated);
    } else {
      EXPECT_GT(diskFreeSpace(m, "C:"), kPlenty);
    }
    EXPECT_GT(diskFreeSpace(host, "C:"), kPlenty);
  }
}

TEST_F(Services, ChangeDirectoryFailsForMissingDirectories) {
  EXPECT_EQ(changeDirectory(m, "\\KELVOR"), 0);
  EXPECT_EQ(fileExists(m, "DENY.LOG"), 0);
  EXPECT_EQ(changeDirectory(m, "KELVOR"), -1);  // relative, from inside it
  EXPECT_EQ(changeDirectory(m, "\\"), 0);
  EXPECT_EQ(changeDirectory(m, "KELVOR"), 0);
}

TEST_F(Services, ReadKeyGivesTheCodeAndTheKind) {
  std::string text = "xy";
  m.pushKey(key::F1);
  m.pushKey('a');
  // The key's code replaces the first character of text and leaves the rest, so "xy" turns into
  // 0x3B and 'y'. The answer tells the kinds apart: -1 for the function key, 0 for a plain
  // character.
  EXPECT_EQ(readKey(m, text), -1);
  EXPECT_EQ(text, std::string("\x3By"));
  EXPECT_EQ(keyAvailable(m), -1);
  EXPECT_EQ(readKey(m, text), 0);
  EXPECT_EQ(text, "ay");
  EXPECT_EQ(keyAvailable(m), 0);
}

TEST_F(Services, WaitSecondsCountsAcrossMidnight) {
  // 23:59:58.50 plus 5 seconds is 00:00:03.50 on the 6th, hence second 3 and at least 50
  // hundredths.
  sm.backend.clock = fromDateTime(1990, 1, 5, 23, 59, 58, 50);
  m.pushKey('k');
  waitSeconds(m, 5);
  DateTime t = m.dateTime();
  EXPECT_EQ(t.day, 6);
  EXPECT_EQ(t.hour * 3600 + t.minute * 60 + t.second, 3);
  EXPECT_GE(t.hundredths, 50);
  EXPECT_TRUE(m.keyWaiting());  // keys typed meanwhile stay in the buffer
  Micros before = m.now();
  waitSeconds(m, 0);
  EXPECT_EQ(m.now(), before);
}

TEST_F(Services, WaitTicksHoldsTheTickVector) {
  int clockTicks = 0;
  m.userTick = [&] { ++clockTicks; };
  // Takes the ticks already due before the count is set back to 0, so that what is counted
  // afterwards falls within waitTicks.
  m.runDueTicks();
  clockTicks = 0;
  Micros before = m.now();
  waitTicks(m, 9);
  EXPECT_EQ(clockTicks, 0);  // the clock stood still
  EXPECT_NEAR(static_cast<double>(m.now() - before), 9 * 1e6 / kTickHz, 1e6 / kTickHz);
  ASSERT_TRUE(m.userTick);
  m.userTick();
  EXPECT_EQ(clockTicks, 1);  // and has its vector back
}

TEST_F(Services, RecordFilesAppendAndCount) {
  appendRecord(m, "C:\\KELVOR\\UNHU.LOG", std::string(50, 'a'), Rounding::Down);
  appendRecord(m, "C:\\KELVOR\\UNHU.LOG", std::string(50, 'b'), Rounding::Down);
  EXPECT_EQ(recordCount(m, "C:\\KELVOR\\UNHU.LOG", 50, Rounding::Down), 2);
  // Records are numbered from 1: 2 is the last one here, and 0 and 3 lie outside.
  EXPECT_EQ(readRecord(m, "C:\\KELVOR\\UNHU.LOG", 50, 2), std::string(50, 'b'));
  EXPECT_EQ(readRecord(m, "C:\\KELVOR\\UNHU.LOG", 50, 3), std::nullopt);
  EXPECT_EQ(readRecord(m, "C:\\KELVOR\\UNHU.LOG", 50, 0), std::nullopt);
  // A torn tail of at least half a record counts as a record when rounding to the nearest.
  sm.drive.write("KELVOR/DENY.LOG", std::string(28 + 14, 'x'));
  // 42 bytes make one and a half records of 28: 2 to the nearest, 1 rounded down.
  EXPECT_EQ(recordCount(m, "C:\\KELVOR\\DENY.LOG", 28, Rounding::Nearest), 2);
  EXPECT_EQ(recordCount(m, "C:\\KELVOR\\DENY.LOG", 28, Rounding::Down), 1);
  EXPECT_EQ(recordCount(m, "C:\\KELVOR\\NONE.LOG", 28, Rounding::Down), 0);
  EXPECT_THROW(appendRecord(m, "C:\\NODIR\\X.LOG", "r", Rounding::Down), ProgramExit);
}

TEST_F(Services, TextFilesAreReplacedWhole) {
  replaceTextFile(m, "C:\\KELVOR\\DATES.LOG", {"01-05-1990", "02-01-1990"});
  EXPECT_EQ(sm.drive.read("KELVOR/DATES.LOG"), "01-05-1990\r\n02-01-1990\r\n");
  // The literal is split because a hex escape takes in every hex digit after it, and the 'a' of
  // "after" is one. CR LF, LF and CR each end a line, and 0x1A ends the text, so "after" is not
  // read.
  sm.drive.write("KELVOR/T.TXT",
                 "a\r\nb\nc\rd\x1A"
                 "after");
  EXPECT_EQ(readTextLines(m, "C:\\KELVOR\\T.TXT"), (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_EQ(readTextLines(m, "C:\\KELVOR\\NONE.TXT"), std::nullopt);
}

TEST(Texts, FieldsArePaddedAndCut) {
  EXPECT_EQ(field("ab", 4), "ab  ");
  EXPECT_EQ(field("abcdef", 4), "abcd");
  EXPECT_EQ(upperCase("Smith, j."), "SMITH, J.");
  EXPECT_EQ(trimRight("a b  "), "a b");
}

}  // namespace
}  // namespace kelvor
