/*
 * Checks the values and the message text that Kelvor sends to syslog. The first three tests call
 * the formatting helpers directly with tables of inputs. The others share a fixture whose sink is
 * opened on a datagram socket in a temporary directory: a test sets up the session, calls a syslog
 * function and compares what the socket received, priority included, with the exact text. Each of
 * them first asserts that the socket is bound, since an unbound one receives nothing.
 */
#include "session/syslog_records.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "support/datagram_listener.h"
#include "support/test_support.h"

namespace kelvor {
namespace {

TEST(SyslogRecords, RemoteAddressIsAnAddressOrNothing) {
  struct Case {
    std::map<std::string, std::string> env;
    const char* want;
  };
  const Case cases[] = {
      {{}, ""},
      {{{"SSH_CONNECTION", "203.0.113.9 50022 10.0.0.1 22"}}, "203.0.113.9"},
      {{{"SSH_CLIENT", "2001:db8::7 50022 22"}}, "2001:db8::7"},
      {{{"SSH_CONNECTION", "203.0.113.9 1 10.0.0.1 22"}, {"SSH_CLIENT", "198.51.100.1 1 22"}}, "203.0.113.9"},
      {{{"SSH_CONNECTION", "  198.51.100.4 1 2 3"}}, "198.51.100.4"},
      {{{"SSH_CONNECTION", "host.example 1 2 3"}}, ""},     // no address
      {{{"SSH_CONNECTION", "1.2.3.4\" x=\"y 1 2 3"}}, ""},  // a made-up field
      {{{"SSH_CONNECTION", "1.2.3.4\nevent=refused"}}, ""},
      {{{"SSH_CONNECTION", "999.1.1.1 1 2 3"}, {"SSH_CLIENT", "1.2.3.4 1 2"}}, ""},  // the first one set counts
      {{{"SSH_CONNECTION", ""}}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(remoteAddress(c.env), c.want);
}

TEST(SyslogRecords, TimesAndHours) {
  struct Time {
    const char *date, *time;
    std::optional<std::string> want;
  };
  // Dates go in as month-day-year and come out year first. Missing seconds become :00, but a digit
  // short, another separator or a trailing character gives no value at all.
  const Time times[] = {
      {"12-24-2026", "10:00:07", "2026-12-24T10:00:07"}, {"01-05-1990", "09:31", "1990-01-05T09:31:00"},
      {"01-05-1990", "9:31:00", std::nullopt},           {"1-05-1990", "09:31:00", std::nullopt},
      {"01/05/1990", "09:31:00", std::nullopt},          {"01-05-1990", "09:31:0", std::nullopt},
      {"01-05-1990", "09:31:00x", std::nullopt},         {"", "", std::nullopt},
  };
  for (const Time& t : times) EXPECT_EQ(isoTime(t.date, t.time), t.want) << t.date << " " << t.time;
  // Hours come with a leading blank and, below one, without their zero: " .5" becomes 0.5, and an
  // empty text counts as 0.
  const std::pair<const char*, const char*> hours[] = {
      {" 2.2", "2.2"}, {" .5", "0.5"}, {" 0", "0"}, {" 24", "24"}, {"", "0"}};
  for (const auto& [text, want] : hours) EXPECT_EQ(hoursWord(text), want) << text;
}

TEST(SyslogRecords, ExitWordsIdsAndMessageIds) {
  EXPECT_EQ(exitWord(std::nullopt), "-");
  EXPECT_EQ(exitWord(ChildEnd{0, 0}), "0");
  EXPECT_EQ(exitWord(ChildEnd{255, 0}), "255");
  // The second number is the signal, and when it is set it decides the word: {137, 9} gives
  // SIGKILL, not 137.
  EXPECT_EQ(exitWord(ChildEnd{128 + 9, 9}), "SIGKILL");
  EXPECT_EQ(exitWord(ChildEnd{128 + 15, 15}), "SIGTERM");
  EXPECT_EQ(exitWord(ChildEnd{128 + 40, 40}), "SIG40");  // a real-time signal has no name
  std::set<std::string> ids;
  for (int i = 0; i < 100; ++i) {
    std::string id = newSessionId();
    EXPECT_EQ(id.size(), 16u);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
    ids.insert(id);
  }
  EXPECT_EQ(ids.size(), 100u);
  for (const char* e : {"session", "program", "refused", "logoff"}) {
    EXPECT_EQ(messageIdOf(e).size(), 32u) << e;
    ids.insert(std::string(messageIdOf(e)));
  }
  // Session ids have 16 characters and message ids 32, so neither kind can equal the other: 100 +
  // 4 = 104 proves that the four message ids differ among themselves.
  EXPECT_EQ(ids.size(), 104u);
  EXPECT_EQ(messageIdOf("nothing"), "");
}

struct Lines : ::testing::Test {
  Lines() {
    SyslogSettings s;
    s.send = true;
    // This is facility 17, so the session and program lines below start with 17 * 8 + 6 = 142, and
    // the logoff, one severity higher, with 141.
    s.facility = kFacilityLocal0 + 1;
    s.socket = log.path.string();
    s.journal.clear();  // as naming the socket does
    openSyslog(k.syslog, s);
  }
  // The messages, without the header.
  std::vector<std::string> messages() const {
    std::vector<std::string> out;
    // Keeps the priority up to '>' and what follows the first "]: ". Reading empties the socket,
    // so a second call returns newer messages only.
    for (const std::string& d : log.take()) out.push_back(d.substr(0, d.find('>') + 1) + d.substr(d.find("]: ") + 3));
    return out;
  }
  std::string drive() const { return "drive=\"" + sm.drive.path.string() + "\""; }
  // Members are built in this order, before the constructor's body runs: the listener needs the
  // directory's path, and k needs the machine.
  test::SimMachine sm;
  test::TempDir dir;
  test::DatagramListener log{dir.path / "log"};
  Kelvor k{sm.m};
};

TEST_F(Lines, TheThirdRefusalInARowIsAWarning) {
  ASSERT_TRUE(log.bound);
  // Refusals carry facility 10, not the one set in the fixture: 10 * 8 + 5 = 85 is a notice, and
  // the third attempt's severity 4 makes it 84.
  for (int n = 1; n <= 3; ++n) syslogRefusal(k, "", n);
  EXPECT_EQ(messages(), (std::vector<std::string>{
                            "<85>event=refused session=- terminal=\"\" attempts=1 " + drive(),
                            "<85>event=refused session=- terminal=\"\" attempts=2 " + drive(),
                            "<84>event=refused session=- terminal=\"\" attempts=3 " + drive(),
                        }));
}

TEST_F(Lines, ASessionRecoveredFromALaunchMarkerSaysWhatItKnows) {
  ASSERT_TRUE(log.bound);
  k.terminal = "tty 1";  // as named when the Kelvor started
  // The login date and time cannot be converted, so the start is expected as their raw text, date
  // first, in quotes. The empty level turns into a dash.
  k.session = Session{"-ERROR- rose", "", "", "9:1", "garbled\""};
  k.sessionId = "0123456789abcdef";
  syslogSession(k, TimeSpan{k.session.loginDate, k.session.loginTime, "01-05-1990", "10:00:00", " 0"});
  EXPECT_EQ(messages(),
            std::vector<std::string>{
                "<142>event=session session=0123456789abcdef user=\"-ERROR- ROSE\" level=- terminal=\"tty 1\" "
                "start=\"garbled\\\" 9:1\" end=1990-01-05T10:00:00 hours=0 " +
                drive()});
}

TEST_F(Lines, AProgramRunWithoutALoginHasNoUserAndNoLevel) {
  ASSERT_TRUE(log.bound);
  sm.m.env["SSH_CLIENT"] = "2001:db8::7 50022 22";
  // Inside a quoted value each backslash and each quote gets a backslash in front, and the blanks
  // that pad the title are cut.
  syslogProgram(k, "C:\\TOOLS\\A B.EXE", "Tools \"A\"              ",
                TimeSpan{"01-05-1990", "09:00:00", "01-05-1990", "09:30:59", " .5"}, ChildEnd{3, 0});
  EXPECT_EQ(messages(), std::vector<std::string>{
                            "<142>event=program session=- user=\"\" level=- terminal=\"\" remote=2001:db8::7 "
                            "program=\"C:\\\\TOOLS\\\\A B.EXE\" title=\"Tools \\\"A\\\"\" start=1990-01-05T09:00:00 "
                            "end=1990-01-05T09:30:59 hours=0.5 exit=3 " +
                            drive()});
}

TEST_F(Lines, ALogoffFromOutsideNamesTheSessionAndTheMessage) {
  ASSERT_TRUE(log.bound);
  k.session = Session{"Rose Tyler", "3", "ROSE", "09:00:00", "01-05-1990"};
  k.sessionId = "0123456789abcdef";
  syslogForcedLogoff(k, "Closing \"now\"");
  EXPECT_EQ(messages(),
            std::vector<std::string>{"<141>event=logoff session=0123456789abcdef user=\"ROSE TYLER\" level=3 "
                                     "terminal=\"\" message=\"Closing \\\"now\\\"\" " +
                                     drive()});
}

TEST_F(Lines, NothingGoesOutWhileTheSinkIsClosed) {
  ASSERT_TRUE(log.bound);
  // The listener stays bound, so a message sent in spite of the closed sink would still turn up in
  // take().
  openSyslog(k.syslog, SyslogSettings{});
  k.session = Session{"Rose", "3", "ROSE", "09:00:00", "01-05-1990"};
  TimeSpan span{"01-05-1990", "09:00:00", "01-05-1990", "10:00:00", " 1"};
  syslogSession(k, span);
  syslogProgram(k, "C:\\X.EXE", "X", span, std::nullopt);
  syslogRefusal(k, "tty", 1);
  EXPECT_TRUE(log.take().empty());
}

}  // namespace
}  // namespace kelvor
