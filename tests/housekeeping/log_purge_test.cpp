/*
 * Checks which dates make the monthly purge due, and that a purge turns NAME.LOG into NAME.OLD for
 * five logs and writes today's date into DATES.LOG. The purge cases build a PurgeHome, a Kelvor
 * over a simulated drive, set switches in its config, call purgeLogs and read the files back. The
 * dates sit both in the config and in DATES.LOG, and the last test lets the two disagree.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "housekeeping/log_purge.h"
#include "session/config.h"
#include "support/test_support.h"

namespace kelvor {
namespace {

namespace fs = std::filesystem;

const char* const kNames[] = {"DENY", "PNH", "PNHU", "UNHU", "UNHP"};

TEST(PurgeDue, MonthsCompareYearsDoNot) {
  struct Case {
    const char* last;
    const char* today;
    bool due;
  };
  // Only the month decides: 01-15-1990 to 01-02-1991 is not due although nearly a year lies
  // between, while 12-31-1990 to 01-01-1991 is due after one day. An empty last date counts as
  // due.
  const Case cases[] = {
      {"01-15-1990", "01-02-1991", false}, {"12-31-1990", "01-01-1991", true}, {"01-02-1990", "02-01-1990", true},
      {"02-01-1990", "02-28-1990", false}, {"", "02-28-1990", true},
  };
  for (const Case& c : cases) EXPECT_EQ(purgeDue(c.last, c.today), c.due) << c.last << " " << c.today;
}

// Drive C with the five logs of January, last month's copies of two of
// them, and dates read at the start of the pass; today is February 1st.
struct PurgeHome {
  PurgeHome() {
    sm.backend.clock = fromDateTime(1990, 2, 1, 8, 0, 0);
    sm.drive.write("KELVOR/DATES.LOG", "01-31-1990\r\n01-02-1990\r\n");
    for (const char* n : kNames) sm.drive.write(std::string("KELVOR/") + n + ".LOG", std::string(n) + " january");
    sm.drive.write("KELVOR/DENY.OLD", "DENY december");
    sm.drive.write("KELVOR/UNHP.OLD", "UNHP december");
    changeDir(sm.m.drives, "C:\\KELVOR");
    k.config.mainForeground = 15;
    k.config.mainBackground = 1;
    k.config.purgeSwitch = k.config.logUnhp = k.config.logPnh = k.config.logPnhu = "N";
    k.config.lastEventDate = "01-31-1990";
    k.config.lastPurgeDate = "01-02-1990";
  }
  std::string read(const std::string& name) const { return sm.drive.read("KELVOR/" + name); }
  bool exists(const std::string& name) const { return fs::exists(sm.drive.path / "KELVOR" / name); }
  void expectUntouched() const {
    EXPECT_EQ(read("DATES.LOG"), "01-31-1990\r\n01-02-1990\r\n");
    for (const char* n : kNames) EXPECT_EQ(read(std::string(n) + ".LOG"), std::string(n) + " january") << n;
    EXPECT_EQ(read("DENY.OLD"), "DENY december");
    EXPECT_EQ(read("UNHP.OLD"), "UNHP december");
    for (const char* n : {"PNH", "PNHU", "UNHU"}) EXPECT_FALSE(exists(std::string(n) + ".OLD")) << n;
  }
  test::SimMachine sm;
  // k is built from sm.m, so sm must stay declared above it: members are initialised in
  // declaration order.
  Kelvor k{sm.m};
};

// PurgeHome has no gtest base, which lets the switch test build a new one for each case.
struct Purge : ::testing::Test, PurgeHome {};

TEST(PurgeSwitches, RunsWhenAnySwitchIsExactlyY) {
  struct Case {
    const char* purge;
    const char* unhp;
    const char* pnh;
    const char* pnhu;
    bool purged;
  };
  const Case cases[] = {
      {"N", "N", "N", "N", false},    {"Y", "N", "N", "N", true}, {"N", "Y", "N", "N", true},
      {"N", "N", "Y", "N", true},     {"N", "N", "N", "Y", true}, {"y", "y", "y", "y", false},
      {"YES", " Y", "Y ", "", false},
  };
  for (const Case& c : cases) {
    PurgeHome fixture;
    Config& cf = fixture.k.config;
    cf.purgeSwitch = c.purge;
    cf.logUnhp = c.unhp;
    cf.logPnh = c.pnh;
    cf.logPnhu = c.pnhu;
    purgeLogs(fixture.k);
    std::string label = std::string(c.purge) + "/" + c.unhp + "/" + c.pnh + "/" + c.pnhu;
    if (!c.purged) {
      fixture.expectUntouched();
      EXPECT_EQ(fixture.sm.row(10), std::string(80, ' ')) << label;
      continue;
    }
    // Only the second line, the purge date, moves to today; the event date above it stays.
    EXPECT_EQ(fixture.read("DATES.LOG"), "01-31-1990\r\n02-01-1990\r\n") << label;
    // One Y is enough to move all five logs, whichever switch holds it.
    for (const char* n : kNames) {
      EXPECT_EQ(fixture.read(std::string(n) + ".OLD"), std::string(n) + " january") << label << " " << n;
      EXPECT_FALSE(fixture.exists(std::string(n) + ".LOG")) << label << " " << n;
    }
  }
}

TEST_F(Purge, ALogWhoseOldCopyCannotBeDeletedKeepsItsRecords) {
  k.config.purgeSwitch = "Y";
  // On the host, deleting asks for write permission on the directory, not the file, so the refusal
  // has to come from the DOS rule.
  fs::permissions(sm.drive.path / "KELVOR" / "DENY.OLD", fs::perms::owner_read);  // read-only for DOS
  purgeLogs(k);
  EXPECT_EQ(read("DENY.OLD"), "DENY december");
  EXPECT_EQ(read("DENY.LOG"), "DENY january");
  for (const char* n : {"PNH", "PNHU", "UNHU", "UNHP"}) {
    EXPECT_EQ(read(std::string(n) + ".OLD"), std::string(n) + " january") << n;
    EXPECT_FALSE(exists(std::string(n) + ".LOG")) << n;
  }
}

TEST_F(Purge, OnceAMonthForKelvorsSharingTheDrive) {
  // A second Kelvor on the same drive read its dates before the first
  // purged (it sat at the login screen since January); its purge would
  // delete the January copies the first one made.
  test::SimMachine other;
  other.m.drives.roots['C' - 'A'] = sm.drive.path;
  other.backend.clock = sm.backend.clock + 3600 * kSecond;
  changeDir(other.m.drives, "C:\\KELVOR");
  Kelvor second{other.m};
  // Copied before the first purge, so second still holds 01-02-1990 as its last purge, which by
  // itself would be due on February 1st.
  second.config = k.config;
  k.config.purgeSwitch = second.config.purgeSwitch = "Y";
  purgeLogs(k);
  // A second purge would show here: DENY.OLD would read february and DENY.LOG would be gone.
  sm.drive.write("KELVOR/DENY.LOG", "DENY february");
  purgeLogs(second);
  EXPECT_EQ(read("DENY.OLD"), "DENY january");
  EXPECT_EQ(read("DENY.LOG"), "DENY february");
  EXPECT_EQ(read("DATES.LOG"), "01-31-1990\r\n02-01-1990\r\n");
  EXPECT_EQ(other.row(10), std::string(80, ' '));
}

}  // namespace
}  // namespace kelvor
