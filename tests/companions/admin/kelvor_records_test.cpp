// Records written by Kelvor's own writers, read back by kelvor-admin's
// readers: the session log, the program-use logs and the configuration.
#include <gtest/gtest.h>

#include <vector>

#include "companions/admin/config_items_table.h"
#include "companions/admin/logs.h"
#include "companions/admin/store.h"
#include "menu/usage_log.h"
#include "session/config_items.h"
#include "session/config_table.h"
#include "session/config_writer.h"
#include "session/password.h"
#include "support/test_support.h"

namespace kelvor {
namespace {

// Fixture for writing with Kelvor's code and reading with the admin program's on one simulated
// drive. The member order matters: k is built on sim.m, so sim has to be declared before it.
struct KelvorRecords : ::testing::Test {
  KelvorRecords() {
    sim.drive.write("KELVOR/KELVOR.CNF", "");
    sim.drive.write("KELVOR/DATES.LOG", "03-01-2027\r\n03-01-2027\r\n");
  }
  // The month is fixed at March 2027, so each record stamped from this clock falls in the
  // "03-2027" the session test asks for.
  void setClock(int day, int hour, int minute, int second) {
    sim.backend.clock = fromDateTime(2027, 3, day, hour, minute, second);
  }
  test::SimMachine sim;
  Kelvor k{sim.m};
};

// Holds copies of the fields as strings, because the comparison is made after the scan, when views
// into a record may no longer hold.
struct SessionFields {
  std::string user, login, logoff, hours, date;
  bool operator==(const SessionFields&) const = default;
};

struct ProgramFields {
  std::string program, start, end, hours, date, user;
  bool operator==(const ProgramFields&) const = default;
};

// Google Test prints a failed comparison through this; the bars make padding visible, as in
// "[EVE|23:50|00:20| .5  |03-05-2027]".
std::ostream& operator<<(std::ostream& o, const SessionFields& f) {
  return o << '[' << f.user << '|' << f.login << '|' << f.logoff << '|' << f.hours << '|' << f.date << ']';
}

std::ostream& operator<<(std::ostream& o, const ProgramFields& f) {
  return o << '[' << f.program << '|' << f.start << '|' << f.end << '|' << f.hours << '|' << f.date << '|' << f.user
           << ']';
}

// The wanted hours fit each time being cut to tenths of an hour before the subtraction: 09:31:05
// is 9.5 and 11:45:59 is 11.7, which gives 2.2. In the marked case 08:05:59 still counts as 8.0,
// so the hours are 0. A login date other than the logoff date adds 24 hours once, however many
// days lie between; a blank login counts as midnight, so 10:30 the next day gives 24 + 10.5 =
// 34.5.
TEST_F(KelvorRecords, SessionsReadBackFieldByField) {
  struct Case {
    const char* what;
    Session session;
    int logoffDay, logoffHour, logoffMinute;
    SessionFields want;  // the hours as stored, padded to their field
    int tenths;
  };
  const Case cases[] = {
      {"an ordinary session",
       {"Mary Jones", "3", "PW", "09:31:05", "03-01-2027"},
       1,
       11,
       45,
       {"MARY JONES", "09:31", "11:45", " 2.2 ", "03-01-2027"},
       22},
      {"no login: blank name and times", {}, 2, 10, 30, {"", "     ", "10:30", " 34.5", "03-02-2027"}, 345},
      // The automatic logoff's mark counts: the name is cut to 25 after it.
      {"the longest name, marked",
       {"* Maximilian Alexander Schmidt-Weber", "9", "PW", "08:00:00", "03-02-2027"},
       2,
       8,
       5,
       {"* MAXIMILIAN ALEXANDER SC", "08:00", "08:05", " 0   ", "03-02-2027"},
       0},
      {"over 24 hours, the widest hours",
       {"eve", "1", "PW", "00:00:00", "03-01-2027"},
       2,
       23,
       59,
       {"EVE", "00:00", "23:59", " 47.9", "03-02-2027"},
       479},
      {"days later: one day added",
       {"eve", "1", "PW", "23:50:00", "03-01-2027"},
       5,
       0,
       20,
       {"EVE", "23:50", "00:20", " .5  ", "03-05-2027"},
       5},
  };
  for (const Case& c : cases) {
    k.session = c.session;
    // The clock has to be set before the record is written, since the logoff time and date come
    // from it. The 59 seconds would show up in any result that rounded up.
    setClock(c.logoffDay, c.logoffHour, c.logoffMinute, 59);
    writeSessionRecord(k);
  }
  std::vector<SessionFields> got;
  std::vector<int> tenths;
  // Returning false keeps the scan going; each record is wanted here. They arrive in the order
  // written, which lets them be compared with the cases by index.
  admin::scanLog(sim.m, admin::kSessionLog, "03-2027", [&](std::string_view r) {
    admin::SessionLine l = admin::sessionLine(r);
    got.push_back(
        {std::string(l.user), std::string(l.login), std::string(l.logoff), std::string(l.hours), std::string(l.date)});
    tenths.push_back(admin::hoursTenths(l.hours));
    return false;
  });
  // Stops the test on a wrong count, because the loop below runs over got and would index past the
  // end of cases if there were too many records.
  ASSERT_EQ(got.size(), std::size(cases));
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i], cases[i].want) << cases[i].what;
    EXPECT_EQ(tenths[i], cases[i].tenths) << cases[i].what;
  }
  // The mark is no part of the name in the totals.
  admin::Totals totals = admin::totalsByUser(sim.m, "03-2027");
  EXPECT_EQ(totals["MAXIMILIAN ALEXANDER SC"].count, 1);
  // Eve has two records, 479 and 5 tenths, summed as whole tenths.
  EXPECT_EQ(totals["EVE"].tenths, 484);
}

TEST_F(KelvorRecords, ProgramRunsReadBackFromEachLog) {
  // All three switches are on before the first write, so that one call of writeProgramUse adds a
  // record to each of the three logs.
  k.config.logUnhp = k.config.logPnh = k.config.logPnhu = "Y";
  struct Case {
    const char* what;
    const char* startDate;
    ProgramUse use;      // the hours worked out as the launcher does
    ProgramFields want;  // the hours as stored, padded to their field
  };
  const Case cases[] = {
      {"an ordinary run",
       "03-01-2027",
       {"WORDPROC.EXE", "09:40:05", "10:12:59", "", "03-01-2027", "Mary Jones"},
       {"WORDPROC.EXE", "09:40", "10:12", " .6  ", "03-01-2027", "MARY JONES"}},
      {"no login: a blank user",
       "03-01-2027",
       {"A.COM", "11:00:00", "11:00:30", "", "03-01-2027", ""},
       {"A.COM", "11:00", "11:00", " 0   ", "03-01-2027", ""}},
      {"the longest program and user",
       "03-01-2027",
       {"LONGNAME.EXE", "12:00:00", "13:30:00", "", "03-01-2027", "-ERROR- Mary Margaret Montgomery"},
       {"LONGNAME.EXE", "12:00", "13:30", " 1.5 ", "03-01-2027", "-ERROR- MARY MARGARET MON"}},
      {"over 24 hours",
       "03-01-2027",
       {"EDIT.COM", "00:00:00", "23:59:00", "", "03-02-2027", "eve"},
       {"EDIT.COM", "00:00", "23:59", " 47.9", "03-02-2027", "EVE"}},
  };
  for (const Case& c : cases) {
    ProgramUse u = c.use;
    // Filled in here because the table leaves the hours empty. For the first case 09:40:05 counts
    // as 9.6 and 10:12:59 as 10.2, giving .6, although the run lasted just under 33 minutes. In
    // the last case the dates differ, so 24 hours are added: 23.9 + 24 = 47.9.
    u.hours = durationText(u.start, c.startDate, u.end, u.date);
    ASSERT_TRUE(writeProgramUse(k, u)) << c.what;
  }
  for (const admin::LogFormat* log : {&admin::kUnhpLog, &admin::kPnhuLog, &admin::kPnhLog}) {
    SCOPED_TRACE(log->base);
    std::vector<ProgramFields> got;
    // The empty month sets no limit that would drop these records, whereas the session test names
    // its month.
    admin::scanLog(sim.m, *log, "", [&](std::string_view r) {
      admin::ProgramLine l = admin::programLine(r);
      got.push_back({std::string(l.program), std::string(l.start), std::string(l.end), std::string(l.hours),
                     std::string(l.date), std::string(l.user)});
      return false;
    });
    ASSERT_EQ(got.size(), std::size(cases));
    for (size_t i = 0; i < got.size(); ++i) {
      ProgramFields want = cases[i].want;
      // Comparing addresses is enough, as the list above holds pointers to these very objects.
      // want is a copy, so the blanked user does not reach the other logs' turns.
      if (log == &admin::kPnhLog) want.user = "";  // PNH.LOG has no user
      EXPECT_EQ(got[i], want) << cases[i].what;
    }
  }
}

// A value of its own for every item, so that an item that reads or writes
// another's place in the configuration shows.
std::string ownValue(int item) {
  // Gives the text form that admin::configValue should return for the item: item 5 is "5" if it is
  // a number, "PW5" if a password and "item 5" otherwise. It has to agree with everyItemDifferent,
  // which stores numbers as int16_t.
  const ConfigItem& info = admin::configItem(item);
  if (isNumberItem(info)) return std::to_string(item);
  return info.kind == ItemKind::Password ? "PW" + std::to_string(item) : "item " + std::to_string(item);
}

Config everyItemDifferent() {
  Config c;
  for (int i = 1; i <= kConfigItems; ++i) {
    const ConfigItem& item = admin::configItem(i);
    // The table entry holds pointers to members of Config, and the kind of item decides which one
    // is used. Following the wrong one would write to a field that is not this item's.
    if (isNumberItem(item)) c.*item.number = static_cast<int16_t>(i);
    else c.*item.text = ownValue(i);
  }
  return c;
}

// Each configuration goes through Kelvor's writer, the admin program's check of the raw file and
// its reader, then is compared item by item in text form.
TEST_F(KelvorRecords, TheConfigurationReadsBackItemByItem) {
  Config blank;
  Config longest = everyItemDifferent();
  // This and the next line are the two ends of int16_t, the type the number items are stored in.
  longest.securityMode = -32768;
  longest.dosShellLevel = 32767;
  longest.reservedText1 = std::string(kMaxItemLength, 'x');
  // Exactly the longest length, with leading blanks and a comma that call for quotes, so the
  // quotes themselves must not count towards the limit.
  longest.organisationTitle = std::string(kMaxItemLength - 1, ' ') + ",";
  longest.masterPassword = "PASSWORD";
  Config quoting = everyItemDifferent();
  quoting.eventCommand = "C:\\RUN.BAT \"quoted\" words";  // a quote and no comma: stored bare
  quoting.organisationTitle = "  blanks, and a comma";    // stored in quotes
  quoting.reservedText2 = "ends in a quote\"";
  struct Case {
    const char* what;
    Config config;
  };
  // The last one written is read again below.
  const Case cases[] = {{"blanks", blank},
                        {"longest", longest},
                        {"quotes and commas", quoting},
                        {"every item its own", everyItemDifferent()}};
  int step = passwordStep(sim.m.env);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Checked before writing, because a configuration the file cannot hold would make the
    // comparison below meaningless.
    ASSERT_EQ(configProblem(c.config, step), "");
    writeConfigFile(sim.m, c.config);
    EXPECT_EQ(admin::configFileProblem(sim.drive.read("KELVOR/KELVOR.CNF")), "");
    Config got = admin::loadConfig(sim.m);
    for (int i = 1; i <= kConfigItems; ++i)
      EXPECT_EQ(admin::configValue(got, i), admin::configValue(c.config, i)) << admin::configItem(i).name;
  }
  // Compared with ownValue and not with another configValue, which is what the loop above does on
  // both sides. If the table gave items 5 and 6 the same field, both sides above would agree; here
  // item 5 would read back as item 6's value and fail.
  Config got = admin::loadConfig(sim.m);
  for (int i = 1; i <= kConfigItems; ++i) EXPECT_EQ(admin::configValue(got, i), ownValue(i)) << i;
}

}  // namespace
}  // namespace kelvor
