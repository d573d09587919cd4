// The syslog lines of a run, read from a socket of the test's own in place
// of /dev/log or of the journal's: a refused password, a login, program runs
// and the logoff.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "scenario/scenario.h"
#include "support/datagram_listener.h"
#include "support/test_support.h"

namespace kelvor {
namespace {

namespace fs = std::filesystem;

struct SyslogRun : ::testing::Test {
  SyslogRun() { fs::create_directories(dir.path / "c"); }
  int run(const std::string& text) {
    dir.write("t.scn", text);
    ScenarioOptions o;
    o.drives['C'] = dir.path / "c";
    return runScenario(dir.path / "t.scn", o);
  }
  std::string head(const std::string& pri, const std::string& time) const {
    return "<" + pri + ">Jan  5 " + time + " kelvor[" + std::to_string(::getpid()) + "]: ";
  }
  std::string drive() const { return "drive=\"" + (dir.path / "c").string() + "\""; }
  test::TempDir dir;
  test::DatagramListener log{dir.path / "log"};
};

// The lines with each session id as "ID"; `ids` gets the ids in order.
std::vector<std::string> withoutIds(const std::vector<std::string>& lines, std::vector<std::string>& ids) {
  static const std::regex id(" session=([0-9a-f]{16}) ");
  std::vector<std::string> out;
  for (const std::string& l : lines) {
    std::smatch found;
    if (std::regex_search(l, found, id)) ids.push_back(found[1]);
    out.push_back(std::regex_replace(l, id, " session=ID "));
  }
  return out;
}

const std::string kRun = R"(clock 01-05-1990 09:31:10
config securityMode=2 logUnhp=Y
env KELVOR_SYSLOG=local3
env KELVOR_TERMINAL=/dev/pts/7
env "SSH_CONNECTION=203.0.113.9 50022 10.0.0.1 22"
user "ROSE" 3 "Rose \"R\" Tyler"
entry 1 "Word processor" "C:\\WP\\" "WP.EXE" "" 0 N N
file C:\WP\WP.EXE "not a program"
start
type "rosa\r"
wait 6
type "rose\r"
expect 12 17 "Good morning......Rose"
key Enter Enter
wait 1
expect 11 12 "Kelvor -ERROR-"
wait 720
key Enter
expect 12 17 "Good morning"
key F10
expect 11 33 "Enter Password"
)";

TEST_F(SyslogRun, ARefusalALaunchAndALogoffEachSendOneLine) {
  ASSERT_TRUE(log.bound);
  std::string text = kRun;
  text.insert(text.find("start\n"), "env KELVOR_SYSLOG_SOCKET=" + log.path.string() + "\n");
  ASSERT_EQ(run(text), 0);
  const std::string where = "terminal=\"/dev/pts/7\" remote=203.0.113.9 ";
  std::vector<std::string> want = {
      // AUTHPRIV (10) and notice: 85. Nothing of the password.
      head("85", "09:31:10") + "event=refused session=ID " + where + "attempts=1 " + drive(),
      // LOCAL3 (19) and info: 158. The user as the records have it, quotes escaped.
      // The program never started: its exit is "-".
      head("158", "09:43:17") + "event=program session=ID user=\"ROSE \\\"R\\\" TYLER\" level=3 " + where +
          "program=\"C:\\\\WP\\\\WP.EXE\" title=\"Word processor\" start=1990-01-05T09:31:16 "
          "end=1990-01-05T09:43:17 hours=0.2 exit=- " +
          drive(),
      head("158", "09:43:17") + "event=session session=ID user=\"ROSE \\\"R\\\" TYLER\" level=3 " + where +
          "start=1990-01-05T09:31:16 end=1990-01-05T09:43:17 hours=0.2 " + drive(),
  };
  std::vector<std::string> ids;
  EXPECT_EQ(withoutIds(log.take(), ids), want);
  // One id: the refusal on the way to the login, its program and its session.
  ASSERT_EQ(ids.size(), 3u);
  EXPECT_EQ(ids[0], ids[1]);
  EXPECT_EQ(ids[1], ids[2]);
}

TEST_F(SyslogRun, ASessionLeftByALaunchThatNeverCameBackIsSentAsTheDriveLogsIt) {
  ASSERT_TRUE(log.bound);
  ASSERT_EQ(run("clock 01-05-1990 00:20:00\nhome\nenv KELVOR_SYSLOG=user\nenv KELVOR_SYSLOG_SOCKET=" +
                log.path.string() + "\n" + R"(entry 1 "Word processor" "C:\\WP\\" "WP.EXE" "" 0 N N
file C:\WP\WP.EXE "not a program"
file C:\KELVOR\KELVOR.TMP "John Smith\r\n01-04-1990\r\n23:50:00\r\n"
start
key Enter Enter
wait 1
key Enter
expect 12 17 "Good morning......."
)"),
            0);
  // The session of another Kelvor, whose id nobody knows.
  std::vector<std::string> want = {
      head("14", "00:20:00") +
          "event=session session=- user=\"-ERROR- JOHN SMITH\" level=- terminal=\"\" "
          "start=1990-01-04T23:50:00 end=1990-01-05T00:20:00 hours=0.5 " +
          drive(),
      // No login: no user, no level.
      head("14", "00:20:01") +
          "event=program session=ID user=\"\" level=- terminal=\"\" "
          "program=\"C:\\\\WP\\\\WP.EXE\" title=\"Word processor\" start=1990-01-05T00:20:00 "
          "end=1990-01-05T00:20:01 hours=0 exit=- " +
          drive(),
  };
  std::vector<std::string> ids;
  EXPECT_EQ(withoutIds(log.take(), ids), want);
}

TEST_F(SyslogRun, NothingIsSentWithoutTheSetting) {
  ASSERT_TRUE(log.bound);
  std::string text = kRun;
  text.erase(text.find("env KELVOR_SYSLOG=local3\n"), std::strlen("env KELVOR_SYSLOG=local3\n"));
  text.insert(text.find("start\n"), "env KELVOR_SYSLOG_SOCKET=" + log.path.string() + "\n");
  ASSERT_EQ(run(text), 0);
  EXPECT_TRUE(log.take().empty());
}

TEST_F(SyslogRun, AMissingSocketLosesTheLinesAndNothingElse) {
  std::string text = kRun;
  text.insert(text.find("start\n"), "env KELVOR_SYSLOG_SOCKET=" + (dir.path / "none").string() + "\n");
  const std::string name = R"(ROSE \"R\" TYLER           )";  // blank-padded to 25 as stored
  text += R"(expect-file C:\KELVOR\UNHU.LOG ")" + name + R"(09:3109:43 .2  01-05-1990")" + "\n";
  text += R"(expect-file C:\KELVOR\UNHP.LOG "WP.EXE      09:3109:43 .2  01-05-1990)" + name + "\"\n";
  EXPECT_EQ(run(text), 0);
}

// A datagram of the journal's native protocol as its fields; a field given
// twice or a datagram that does not parse fails the test.
using Fields = std::map<std::string, std::string>;
Fields journalFields(const std::string& d) {
  Fields f;
  size_t at = 0;
  while (at < d.size()) {
    size_t nl = d.find('\n', at);
    if (nl == std::string::npos) {
      ADD_FAILURE() << "a field without its newline";
      break;
    }
    std::string name, value;
    size_t eq = d.find('=', at);
    if (eq != std::string::npos && eq < nl) {
      name = d.substr(at, eq - at);
      value = d.substr(eq + 1, nl - eq - 1);
      at = nl + 1;
    } else {
      name = d.substr(at, nl - at);
      uint64_t n = 0;
      for (int i = 0; i < 8 && nl + 1 + i < d.size(); ++i)
        n |= uint64_t{static_cast<uint8_t>(d[nl + 1 + i])} << (8 * i);
      value = d.substr(nl + 9, n);
      at = nl + 9 + n + 1;
    }
    EXPECT_TRUE(f.emplace(name, value).second) << name << " twice";
  }
  return f;
}

// Two logins, each running programs: by the journal's protocol, one datagram
// a line with the values as fields, one id per login for its refusal, its
// programs and its session, and each program's end.
TEST_F(SyslogRun, TheJournalGetsFieldsAndOneIdTiesALoginsLines) {
  test::DatagramListener journal{dir.path / "journal"};
  ASSERT_TRUE(journal.bound && log.bound);
  ASSERT_EQ(run("clock 01-05-1990 09:31:10\nconfig securityMode=2\nenv KELVOR_SYSLOG=local3\n"
                "env KELVOR_SYSLOG_SOCKET=" +
                log.path.string() + "\nenv KELVOR_JOURNAL_SOCKET=" + journal.path.string() + "\n" +
                R"(env KELVOR_TERMINAL=/dev/pts/7
env "SSH_CONNECTION=203.0.113.9 50022 10.0.0.1 22"
user "ROSE" 3 "Ros\x82 Tyler"
entry 1 "Report" "C:\\TOOLS\\" "REPORT.BAT" "" 0 N N
entry 2 "Crash" "C:\\TOOLS\\" "CRASH.BAT" "" 0 N N
program C:\TOOLS\REPORT.BAT "#!/bin/sh\nexit 3\n"
program C:\TOOLS\CRASH.BAT "#!/bin/sh\nkill -9 $$\n"
start
type "rosa\r"
wait 6
type "rose\r"
expect 12 17 "Good morning"
key Space
expect 9 11 "Report"
type "r"
wait 1
expect 12 17 "Good morning"
key Space
expect 9 11 "Report"
type "c"
wait 1
expect 12 17 "Good morning"
key F10
expect 11 33 "Enter Password"
type "rose\r"
expect 12 17 "Good morning"
key F10
expect 11 33 "Enter Password"
)"),
            0);
  EXPECT_TRUE(log.take().empty());  // all went to the journal
  std::vector<Fields> lines;
  for (const std::string& d : journal.take()) lines.push_back(journalFields(d));
  ASSERT_EQ(lines.size(), 5u);
  const char* events[] = {"refused", "program", "program", "session", "session"};
  std::set<std::string> messageIds;
  for (size_t i = 0; i < lines.size(); ++i) {
    Fields& f = lines[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(f["KELVOR_EVENT"], events[i]);
    EXPECT_EQ(f["SYSLOG_IDENTIFIER"], "kelvor");
    EXPECT_EQ(f["SYSLOG_PID"], std::to_string(::getpid()));
    EXPECT_EQ(f["KELVOR_TERMINAL"], "/dev/pts/7");
    EXPECT_EQ(f["KELVOR_REMOTE"], "203.0.113.9");
    EXPECT_TRUE(std::regex_match(f["KELVOR_SESSION"], std::regex("[0-9a-f]{16}"))) << f["KELVOR_SESSION"];
    EXPECT_TRUE(std::regex_match(f["MESSAGE_ID"], std::regex("[0-9a-f]{32}"))) << f["MESSAGE_ID"];
    // MESSAGE is the syslog line's text, its fields in order.
    EXPECT_EQ(f["MESSAGE"].substr(0, f["MESSAGE"].find(" session=")), std::string("event=") + events[i]);
    EXPECT_NE(f["MESSAGE"].find(" session=" + f["KELVOR_SESSION"] + " "), std::string::npos);
    if (i > 0) {
      // The name from the drive in UTF-8; quoted and escaped in MESSAGE.
      EXPECT_EQ(f["KELVOR_USER"], "ROS\xC3\xA9 TYLER");
      EXPECT_NE(f["MESSAGE"].find(" user=\"ROS\\x82 TYLER\" level=3 "), std::string::npos);
      EXPECT_EQ(f["KELVOR_LEVEL"], "3");
      EXPECT_EQ(f["SYSLOG_FACILITY"], "19");
      EXPECT_EQ(f["PRIORITY"], "6");
    }
    messageIds.insert(f["MESSAGE_ID"]);
  }
  EXPECT_EQ(lines[0]["SYSLOG_FACILITY"], "10");
  EXPECT_EQ(lines[0]["PRIORITY"], "5");
  EXPECT_EQ(lines[0]["KELVOR_ATTEMPTS"], "1");
  EXPECT_EQ(lines[0].count("KELVOR_USER"), 0u);
  EXPECT_EQ(lines[1]["KELVOR_PROGRAM"], "C:\\TOOLS\\REPORT.BAT");
  EXPECT_EQ(lines[1]["KELVOR_EXIT"], "3");
  EXPECT_EQ(lines[2]["KELVOR_PROGRAM"], "C:\\TOOLS\\CRASH.BAT");
  EXPECT_EQ(lines[2]["KELVOR_EXIT"], "SIGKILL");
  EXPECT_EQ(lines[3].count("KELVOR_EXIT"), 0u);
  // One id from the refusal to the first logoff; the next login has its own.
  for (size_t i = 1; i <= 3; ++i) EXPECT_EQ(lines[i]["KELVOR_SESSION"], lines[0]["KELVOR_SESSION"]);
  EXPECT_NE(lines[4]["KELVOR_SESSION"], lines[3]["KELVOR_SESSION"]);
  EXPECT_EQ(messageIds.size(), 3u);  // one for each event
}

// Where nobody listens on the journal's socket, the lines go to syslog.
TEST_F(SyslogRun, WithoutAJournalTheLinesGoToSyslog) {
  ASSERT_TRUE(log.bound);
  std::string text = kRun;
  text.insert(text.find("start\n"), "env KELVOR_SYSLOG_SOCKET=" + log.path.string() +
                                        "\nenv KELVOR_JOURNAL_SOCKET=" + (dir.path / "none").string() + "\n");
  ASSERT_EQ(run(text), 0);
  std::vector<std::string> lines = log.take();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].substr(0, head("85", "09:31:10").size() + 14), head("85", "09:31:10") + "event=refused ");
}

}  // namespace
}  // namespace kelvor
