/*
 * Checks the text of the usage logs and the way records are added to them. The first tests compare
 * durations and fixed-width records with exact strings. The AppendLog tests then write through
 * appendLogRecord and writeSessionRecord on a simulated drive, where free space and clock are set
 * by the test. The last one forks processes that write to the same two logs together, then reads
 * both files back record by record; fixed lengths are what make that possible.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <set>

#include "menu/usage_log.h"
#include "session/user_file.h"
#include "support/test_support.h"

namespace kelvor {
namespace {

TEST(DurationText, HoursAndTenthsInTheShortForm) {
  struct Case {
    const char *start, *startDate, *end, *endDate, *text;
  };
  // Each time is turned into hundredths of an hour with the minutes cut to whole tenths first:
  // 09:31 gives 900 + 31 / 6 * 10 = 950. Cutting before subtracting is why one minute can count as
  // .1 and 09:31 to 09:35 as 0. Different dates add 2400, so 23:50 to 00:20 is 30 + 2400 - 2380 =
  // 50, or .5.
  const Case cases[] = {
      {"09:31:00", "01-05-1990", "11:45:00", "01-05-1990", " 2.2"},  // 950 to 1170
      {"23:50:00", "01-05-1990", "00:20:00", "01-06-1990", " .5"},   // 2380 to 2430
      {"09:31:00", "01-05-1990", "09:35:59", "01-05-1990", " 0"},    // one six-minute slice
      {"09:00:00", "01-05-1990", "11:05:00", "01-05-1990", " 2"},
      {"09:05:00", "01-05-1990", "09:06:00", "01-05-1990", " .1"},   // 5 gives 0 tenths, 6 gives 1
      {"09:53:00", "01-05-1990", "10:54:00", "01-05-1990", " 1.1"},  // 8 tenths to 9 tenths
      // Longer than a day: one day is added, however many have passed.
      {"09:00:00", "01-05-1990", "10:00:00", "01-07-1990", " 25"},
      {"11:45:00", "01-05-1990", "09:31:00", "01-05-1990", " 0"},  // a clock set back
      {"00:00:00", "01-05-1990", "23:59:00", "01-06-1990", " 47.9"},
      {"", "", "10:30:00", "01-05-1990", " 34.5"},             // no login: the dates differ
      {"09:31", "01-05-1990", "11:45", "01-05-1990", " 2.2"},  // hh:mm is enough
  };
  for (const Case& c : cases)
    EXPECT_EQ(durationText(c.start, c.startDate, c.end, c.endDate), c.text) << c.start << " " << c.end;
}

TEST(LogRecords, FixedFieldsCutAndPadded) {
  // Columns are 25 for the name, 5 each for start, end and duration, and 10 for the date, 50 in
  // all. Seconds are cut off, not rounded.
  EXPECT_EQ(sessionRecord("Mary Jones", "09:31:10", "11:45:20", " 2.2", "01-05-1990"),
            "MARY JONES               09:3111:45 2.2 01-05-1990");
  // The marker counts: the name is cut to 25 after it.
  std::string cut = sessionRecord("* Bartholomew Featherstonehaugh", "10:07:30", "10:10:00", " 0", "01-05-1990");
  EXPECT_EQ(cut, "* BARTHOLOMEW FEATHERSTON10:0710:10 0   01-05-1990");
  EXPECT_EQ(cut.size(), static_cast<size_t>(kSessionRecordLength));
  // Name and start stay blank for 25 + 5 columns. A duration of five characters fills its field,
  // so the date follows without a gap.
  EXPECT_EQ(sessionRecord("", "", "10:30:00", " 34.5", "01-05-1990"), std::string(30, ' ') + "10:30 34.501-05-1990");

  ProgramUse u{"WORDPROC.EXE", "09:40:05", "10:12:59", " .5", "01-05-1990", "-ERROR- Mary Margaret Montgomery"};
  std::string r = programUseRecord(u);
  EXPECT_EQ(r, "WORDPROC.EXE09:4010:12 .5  01-05-1990-ERROR- MARY MARGARET MON");
  EXPECT_EQ(r.size(), static_cast<size_t>(kProgramUseLength));
  EXPECT_EQ(r.substr(0, kPnhRecordLength), "WORDPROC.EXE09:4010:12 .5  01-05-1990");
  // Short fields are padded on the right; the three empty ones give 5 + 5 + 10 = 20 blanks.
  EXPECT_EQ(programUseRecord(ProgramUse{"A.COM", "9:05", "", "", "", "x"}),
            "A.COM       9:05 " + std::string(20, ' ') + "X" + std::string(24, ' '));
}

struct AppendLog : ::testing::Test {
  AppendLog() {
    sm.drive.write("KELVOR/KELVOR.CNF", "");
    sm.backend.clock = fromDateTime(1990, 1, 5, 11, 45, 20);
  }
  test::SimMachine sm;
  Kelvor k{sm.m};
};

TEST_F(AppendLog, NeedsTwoThousandFiftyBytesFree) {
  sm.m.env["KELVOR_FREE_BYTES_C"] = "2049";
  // The error box waits for a key, so one is queued before the call.
  sm.m.pushKey(key::Enter);  // for the error box
  EXPECT_FALSE(appendLogRecord(k, "C:\\KELVOR\\UNHU.LOG", std::string(50, 'a')));
  EXPECT_EQ(k.errorCode, 61);
  EXPECT_EQ(sm.row(12).substr(11, 15), "The code is 61 ");
  EXPECT_EQ(sm.drive.read("KELVOR/UNHU.LOG"), "");  // opened, so made, but nothing written
  // The value counts from the next call on. The limit is the same whatever the record's size: 50
  // bytes were refused with 2049 free.
  sm.m.env["KELVOR_FREE_BYTES_C"] = "2050";
  EXPECT_TRUE(appendLogRecord(k, "C:\\KELVOR\\UNHU.LOG", std::string(50, 'b')));
  EXPECT_TRUE(appendLogRecord(k, "C:\\KELVOR\\UNHU.LOG", std::string(50, 'c')));
  EXPECT_EQ(sm.drive.read("KELVOR/UNHU.LOG"), std::string(50, 'b') + std::string(50, 'c'));
}

TEST_F(AppendLog, RecordsGoAfterTheWholeRecords) {
  sm.drive.write("KELVOR/PNH.LOG", "");  // an empty log gets record 1
  EXPECT_TRUE(appendLogRecord(k, "C:\\KELVOR\\PNH.LOG", std::string(37, 'a')));
  EXPECT_EQ(sm.drive.read("KELVOR/PNH.LOG"), std::string(37, 'a'));
  // 67 / 37 gives one whole record, so the new one starts at offset 37. Added at the very end it
  // would put itself and all later records out of step with the fixed length.
  sm.drive.write("KELVOR/PNH.LOG", std::string(37 + 30, 'x'));  // a torn last record is written over
  EXPECT_TRUE(appendLogRecord(k, "C:\\KELVOR\\PNH.LOG", std::string(37, 'b')));
  EXPECT_EQ(sm.drive.read("KELVOR/PNH.LOG"), std::string(37, 'x') + std::string(37, 'b'));
}

TEST_F(AppendLog, SessionRecordOfTheSessionThatEndsNow) {
  k.session = Session{"* Mary Jones", "5", "SECRET", "09:31:10", "01-05-1990"};
  writeSessionRecord(k);
  // Without a login time the start counts as 0 and the dates differ, so 11:45 gives 11.7 + 24 =
  // 35.7 hours.
  k.session = Session{};  // the administrator menu's exit to DOS without a login
  writeSessionRecord(k);
  EXPECT_EQ(sm.drive.read("KELVOR/UNHU.LOG"),
            "* MARY JONES             09:3111:45 2.2 01-05-1990" + std::string(30, ' ') + "11:45 35.701-05-1990");
}

// Sixteen Kelvors share one home and log at once: every session and deny
// record is there once, whole.
TEST(SharedHome, SixteenProcessesLoseDoubleOrTearNoRecord) {
  constexpr int kProcesses = 16, kRecords = 1000;
  test::TempDir drive;
  std::filesystem::create_directories(drive.path / "KELVOR");
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    // Real processes, each with its own Machine and Kelvor, so nothing but the files themselves is
    // shared between the writers.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int status = 0;
      try {
        SimBackend backend;
        Machine m(backend);
        m.drives.roots['C' - 'A'] = drive.path;
        // A fixed figure far above the 2050 bytes needed, so the host's real free space plays no
        // part.
        m.env["KELVOR_FREE_BYTES_C"] = "1000000";
        Kelvor k(m);
        // Each process has its own day, each record its own second: every record differs.
        backend.clock = fromDateTime(1990, 1, p + 1, 0, 0, 0);
        for (int i = 0; i < kRecords; ++i) {
          char name[32];
          std::snprintf(name, sizeof name, "P%02d R%04d", p, i);
          if (!appendLogRecord(k, "C:\\KELVOR\\UNHU.LOG",
                               sessionRecord(name, "09:00:00", "10:00:00", " 1", "01-05-1990")))
            status = 1;
          // The result is not looked at here; a lost record shows in the size and count checks
          // below.
          appendDenyRecord(m, "X");
          // 1000 records take 1000 virtual seconds, under 17 minutes, so each process stays within
          // its own day.
          backend.clock += kSecond;
        }
      } catch (...) {
        status = 2;
      }
      // Leaves without unwinding into the test framework and without running the destructor of the
      // directory that the others are still using.
      _exit(status);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = -1;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }

  std::string sessions = drive.read("KELVOR/UNHU.LOG"), denials = drive.read("KELVOR/DENY.LOG");
  ASSERT_EQ(sessions.size(), static_cast<size_t>(kProcesses * kRecords * kSessionRecordLength));
  ASSERT_EQ(denials.size(), static_cast<size_t>(kProcesses * kRecords * kDenyRecordLength));
  std::set<std::string> names, moments;
  // The name is read out and the whole record rebuilt from it, so a record mixed from two writers
  // does not match.
  for (size_t at = 0; at < sessions.size(); at += kSessionRecordLength) {
    std::string r = sessions.substr(at, kSessionRecordLength);
    int p = -1, i = -1;
    ASSERT_EQ(std::sscanf(r.c_str(), "P%2d R%4d", &p, &i), 2) << r;
    char name[32];
    std::snprintf(name, sizeof name, "P%02d R%04d", p, i);
    ASSERT_EQ(r, sessionRecord(name, "09:00", "10:00", " 1", "01-05-1990")) << at;
    names.insert(r.substr(0, 25));
  }
  for (size_t at = 0; at < denials.size(); at += kDenyRecordLength) {
    std::string r = denials.substr(at, kDenyRecordLength);
    int d = 0, h = 0, mi = 0, s = 0;
    // The day gives the process and the time gives the record, which makes each moment unique
    // although the password is the same throughout.
    ASSERT_EQ(std::sscanf(r.c_str() + 8, "%2d:%2d:%2d  01-%2d-1990", &h, &mi, &s, &d), 4) << r;
    char time[16], date[16];
    std::snprintf(time, sizeof time, "%02d:%02d:%02d", h, mi, s);
    std::snprintf(date, sizeof date, "01-%02d-1990", d);
    ASSERT_EQ(r, denyRecord("X", time, date)) << at;
    moments.insert(r.substr(8));
  }
  // With the file sizes already exact, as many different names as records means that none is
  // missing and none is there twice.
  EXPECT_EQ(names.size(), static_cast<size_t>(kProcesses * kRecords));
  EXPECT_EQ(moments.size(), static_cast<size_t>(kProcesses * kRecords));
}

}  // namespace
}  // namespace kelvor
