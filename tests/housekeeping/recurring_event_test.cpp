#include <gtest/gtest.h>

#include "housekeeping/recurring_event.h"
#include "session/flow.h"
#include "support/no_tools.h"
#include "support/test_support.h"

namespace kelvor {
namespace {

TEST(EventDue, DateCasesOfEachFrequency) {
  struct Case {
    const char* frequency;
    const char* last;
    const char* today;
    bool due;
  };
  const Case cases[] = {
      {"Daily", "01-05-1990", "01-05-1990", false},
      {"Daily", "01-05-1990", "01-06-1990", true},
      {"Daily", "01-05-1990", "01-05-1991", true},
      {"daily", "01-05-1990", "01-06-1990", false},  // only as written counts
      {"Monthly", "01-31-1990", "02-01-1990", true},
      {"Monthly", "01-05-1990", "01-20-1991", false},  // same month, other year
      {"Monthly", "12-05-1990", "01-05-1991", true},
      {"Weekly", "03-01-1990", "03-07-1990", false},
      {"Weekly", "03-01-1990", "03-08-1990", true},
      {"Weekly", "03-01-1990", "04-08-1990", true},  // month not compared
      {"Weekly", "03-01-1990", "05-30-1990", true},
      {"Weekly", "03-01-1990", "04-05-1990", false},
      {"Weekly", "03-26-1990", "03-31-1990", false},  // after the 25th: never
      {"Weekly", "03-26-1990", "04-30-1990", false},
      {"Weekly", "03-xx-1990", "03-07-1990", true},  // a day that is no number reads as 0
      {"Weekly", "03-xx-1990", "03-06-1990", false},
      {"Weekly", "", "03-31-1990", true},
      {"weekly", "03-01-1990", "03-20-1990", false},
      {"Yearly", "01-05-1989", "01-06-1990", false},
      {"", "01-05-1989", "01-06-1990", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(eventDue(c.frequency, c.last, c.today), c.due) << c.frequency << " " << c.last << " " << c.today;
}

struct EventCheck : ::testing::Test {
  EventCheck() {
    sm.backend.clock = fromDateTime(1990, 1, 6, 8, 0, 0);
    changeDir(sm.m.drives, "C:\\KELVOR");
    k.config.mainForeground = 15;
    k.config.mainBackground = 1;
    k.config.eventFrequency = "Daily";
    k.config.lastEventDate = "01-05-1990";
    k.config.lastPurgeDate = "01-02-1990";
  }
  void dates(const std::string& text) { sm.drive.write("KELVOR/DATES.LOG", text); }
  test::SimMachine sm;
  Kelvor k{sm.m};
  // The event alone: the purge is not due in the dates above.
  struct : test::NoTools {
    void checkRecurringEvent(Kelvor& kv) override { kelvor::checkRecurringEvent(kv); }
  } tools;
};

TEST_F(EventCheck, NoneInAnyLettersMeansNoEvent) {
  for (const char* command : {"NONE", "none", "None"}) {
    dates("01-05-1990\r\n01-02-1990\r\n");
    k.config.eventCommand = command;
    EXPECT_EQ(sessionStart(k, tools), Flow::MainScreenAndMenu);
    EXPECT_EQ(sm.drive.read("KELVOR/DATES.LOG"), "01-05-1990\r\n01-02-1990\r\n") << command;
    EXPECT_EQ(sm.row(10), std::string(80, ' ')) << command;
  }
}

TEST_F(EventCheck, RunByAnotherKelvorSinceTheConfigurationWasRead) {
  // Another Kelvor on the drive ran the daily event this morning.
  dates("01-06-1990\r\n01-02-1990\r\n");
  k.config.eventCommand = "NOSUCH.EXE";
  checkRecurringEvent(k);
  EXPECT_EQ(sm.drive.read("KELVOR/DATES.LOG"), "01-06-1990\r\n01-02-1990\r\n");
  EXPECT_EQ(sm.row(10), std::string(80, ' '));
}

TEST_F(EventCheck, KeepsThePurgeDateTheFileHolds) {
  // A purge recorded by another Kelvor since this one read its dates must
  // stay, or the next session start would purge the month again.
  dates("01-05-1990\r\n01-06-1990\r\n");
  k.config.eventCommand = "NOSUCH.EXE";
  sm.m.pushKey('\r');  // answers the prompt
  checkRecurringEvent(k);
  EXPECT_EQ(sm.drive.read("KELVOR/DATES.LOG"), "01-06-1990\r\n01-06-1990\r\n");
  // The interpreter answers a name it cannot find as DOS does, then the prompt.
  EXPECT_EQ(k.errorCode, 0);
  EXPECT_EQ(sm.row(1).substr(0, 24), "Bad command or file name");
  EXPECT_NE(sm.row(25).find("Press any key to return to Kelvor"), std::string::npos);
  EXPECT_FALSE(sm.m.keyWaiting());
}

}  // namespace
}  // namespace kelvor
