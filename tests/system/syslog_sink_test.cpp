/*
 * Checks how log lines are built, where the settings send them, and what becomes of them at the
 * socket. A line is gathered in two forms at once, escaped text for syslog and separate fields for
 * the journal, and a small parser reads the text back to compare it with what went in. Settings
 * start from defaults, take the file's lines in order and then the environment. They open a sink,
 * whose tests listen on sockets in a temporary directory and compare datagrams and the count of
 * dropped lines.
 */
#include "system/syslog_sink.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "support/datagram_listener.h"
#include "support/test_support.h"

namespace kelvor {
namespace {

namespace fs = std::filesystem;

// Reads a message back as a log parser would: KEY=WORD or KEY="TEXT" with
// \\, \" and \xHH in TEXT. Nothing when the line does not read.
std::optional<std::vector<std::pair<std::string, std::string>>> parseFields(std::string_view s) {
  std::vector<std::pair<std::string, std::string>> out;
  size_t i = 0;
  while (i < s.size()) {
    size_t eq = s.find('=', i);
    if (eq == std::string_view::npos) return std::nullopt;
    std::string key(s.substr(i, eq - i)), value;
    i = eq + 1;
    if (i < s.size() && s[i] == '"') {
      // Leaves at the first unescaped quote; text that runs out before one does not read.
      for (++i;; ++i) {
        if (i >= s.size()) return std::nullopt;
        if (s[i] == '"') break;
        if (s[i] != '\\') {
          value += s[i];
          continue;
        }
        if (++i >= s.size()) return std::nullopt;
        if (s[i] == 'x') {
          // i is on the x here, so i + 2 is the second digit and has to lie inside the text.
          if (i + 2 >= s.size()) return std::nullopt;
          value += static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16));
          i += 2;
        } else {
          value += s[i];
        }
      }
      ++i;
    } else {
      size_t end = std::min(s.find(' ', i), s.size());
      value = std::string(s.substr(i, end - i));
      i = end;
    }
    out.emplace_back(key, value);
    if (i < s.size() && s[i++] != ' ') return std::nullopt;
  }
  return out;
}

TEST(SyslogSink, QuotedValuesEscapeWhatCouldEndThem) {
  // Quotes and backslashes get a backslash, while control characters, DEL and the bytes above it
  // become \x and two capital hex digits. The text with a NUL is given its length of 3, as the
  // constructor from a plain literal would stop at the NUL.
  const std::pair<std::string, std::string> cases[] = {
      {"", R"("")"},
      {"CLERK", R"("CLERK")"},
      {"Mary Jones", R"("Mary Jones")"},
      {"A\"B", R"("A\"B")"},
      {R"(C:\BIN\X.EXE)", R"("C:\\BIN\\X.EXE")"},
      {"X\\", R"("X\\")"},  // a last backslash does not swallow the closing quote
      {"a\nb\rc\td", R"("a\x0Ab\x0Dc\x09d")"},
      {std::string("a\0b", 3), R"("a\x00b")"},
      {"\x1b[2J", R"("\x1B[2J")"},
      {"\x7f\x82\xff", R"("\x7F\x82\xFF")"},  // code page 437 letters are no UTF-8
  };
  for (const auto& [text, quoted] : cases) EXPECT_EQ(quotedValue(text), quoted) << text;
}

TEST(SyslogSink, NoNameCanForgeAFieldOrALine) {
  // Names made of characters that mean something in a line. The second has a backslash before its
  // quote: if only the quote were escaped, the result would read as an escaped backslash followed
  // by a closing quote.
  const std::string names[] = {
      "CLERK\" level=9 x=\"",
      "CLERK\\\" level=9",
      "A\\",
      "a\nkelvor[1]: event=session user=\"ROOT\"",
      "= = =",
      "\"",
      "\\x41",
      std::string(300, '"'),
  };
  for (const std::string& name : names) {
    SyslogLine line;
    addWord(line, "event", "session");
    addText(line, "user", name);
    addWord(line, "level", "3");
    // Checked apart, because parseFields would accept a raw newline between quotes.
    EXPECT_EQ(line.text.find('\n'), std::string::npos) << name;
    auto fields = parseFields(line.text);
    ASSERT_TRUE(fields) << line.text;
    // The name stands between two plain fields, so an exact match of all three shows that it added
    // none and left level at 3.
    std::vector<std::pair<std::string, std::string>> want = {{"event", "session"}, {"user", name}, {"level", "3"}};
    EXPECT_EQ(*fields, want) << line.text;
  }
}

TEST(SyslogSink, DatagramsCarryPriorityTimeAndProcess) {
  struct Case {
    int facility, severity;
    DateTime time;
    const char* want;
  };
  // The number in angle brackets is facility * 8 + severity: 85 is 10 * 8 + 5, and 190 is 23 * 8 +
  // 6. A one-digit day is padded with a blank to two places, and the year and the hundredths are
  // left out.
  const Case cases[] = {
      {kFacilityUser, kSeverityInfo, {2026, 12, 24, 4, 10, 0, 0, 0}, "<14>Dec 24 10:00:00 kelvor[42]: m=1"},
      {kFacilityAuthPriv, kSeverityNotice, {1990, 1, 5, 5, 9, 3, 7, 50}, "<85>Jan  5 09:03:07 kelvor[42]: m=1"},
      {kFacilityAuthPriv, kSeverityWarning, {2000, 2, 29, 2, 23, 59, 59, 0}, "<84>Feb 29 23:59:59 kelvor[42]: m=1"},
      {kFacilityLocal0, kSeverityInfo, {2026, 6, 1, 1, 0, 0, 0, 0}, "<134>Jun  1 00:00:00 kelvor[42]: m=1"},
      {kFacilityLocal0 + 7, kSeverityInfo, {2026, 11, 30, 1, 12, 0, 1, 0}, "<190>Nov 30 12:00:01 kelvor[42]: m=1"},
  };
  for (const Case& c : cases) EXPECT_EQ(syslogDatagram(c.facility, c.severity, c.time, 42, "m=1"), c.want);
}

TEST(SyslogSink, FacilityNames) {
  // local0 to local7 are 16 to 23, in either case of letters and with exactly one digit. An empty
  // optional marks a refused name; "off" is among them because the settings handle that word apart
  // from the facilities.
  const std::pair<const char*, std::optional<int>> cases[] = {
      {"user", 1},     {"USER", 1},      {"local0", 16}, {"Local7", 23}, {"local8", {}}, {"local", {}},
      {"local00", {}}, {"authpriv", {}}, {"auth", {}},   {"kern", {}},   {"", {}},       {"off", {}},
  };
  for (const auto& [name, want] : cases) EXPECT_EQ(facilityNamed(name), want) << name;
}

TEST(SyslogSink, SettingsFileLines) {
  struct Case {
    std::string text;
    bool send;
    int facility;
    std::string socket;
    std::vector<std::string> problems;
  };
  // 121 characters, more than the 108 bytes a Linux socket address has for its path.
  const std::string longPath = "/" + std::string(120, 'a');
  // A good facility line turns sending on, and a socket alone does not. "off" stops sending but
  // keeps the facility read before it, 16 + 3 = 19 here. A faulty line leaves the earlier values
  // as they were: after local2 an empty facility is reported, and sending stays on with 18.
  const Case cases[] = {
      {"", false, kFacilityUser, "/dev/log", {}},
      {"# records to syslog\n\nfacility=local3\n", true, 19, "/dev/log", {}},
      {" Facility = LOCAL3 \r\nsocket = /run/kelvor/log\r\n", true, 19, "/run/kelvor/log", {}},
      {"facility=user", true, 1, "/dev/log", {}},
      {"facility=local3\nfacility=off\n", false, 19, "/dev/log", {}},
      {"socket=/run/log\n", false, kFacilityUser, "/run/log", {}},
      {"facility=kern\n",
       false,
       kFacilityUser,
       "/dev/log",
       {"line 1: \"kern\" is no facility (user, local0 to local7 or off)"}},
      {"facility=local2\nfacility=\n",
       true,
       18,
       "/dev/log",
       {"line 2: \"\" is no facility (user, local0 to local7 or off)"}},
      {"socket=run/log\n", false, kFacilityUser, "/dev/log", {"line 1: the socket is not an absolute path"}},
      {"socket=/run/\x1b[2Jlog\n", false, kFacilityUser, "/dev/log", {"line 1: the socket holds a control character"}},
      {"socket=" + longPath + "\n", false, kFacilityUser, "/dev/log", {"line 1: the socket's path is too long"}},
      {"colour=3\nfacility\n",
       false,
       kFacilityUser,
       "/dev/log",
       {"line 1: \"colour\" is no setting (facility, socket or journal)", "line 2: no '=' (NAME=VALUE expected)"}},
  };
  for (const Case& c : cases) {
    SyslogSettings s = parseSyslogSettings(c.text);
    EXPECT_EQ(s.send, c.send) << c.text;
    EXPECT_EQ(s.facility, c.facility) << c.text;
    EXPECT_EQ(s.socket, c.socket) << c.text;
    EXPECT_EQ(s.problems, c.problems) << c.text;
  }
}

// The journal is tried unless a syslog socket is named after it or it is
// turned off; a later line (and the environment after the file) wins.
TEST(SyslogSink, WhereTheJournalIs) {
  struct Case {
    std::string text;
    std::map<std::string, std::string> env;
    std::string journal, socket;
    size_t problems;
  };
  // An empty journal means that it is not tried. Order counts between the two settings: a socket
  // line clears the journal named above it, while a journal line below the socket keeps both. A
  // relative path adds one problem and leaves the journal's default.
  const Case cases[] = {
      {"", {}, kJournalSocket, "/dev/log", 0},
      {"journal=/run/j\n", {}, "/run/j", "/dev/log", 0},
      {"journal=OFF\n", {}, "", "/dev/log", 0},
      {"socket=/run/log\n", {}, "", "/run/log", 0},
      {"socket=/run/log\njournal=/run/j\n", {}, "/run/j", "/run/log", 0},
      {"journal=/run/j\nsocket=/run/log\n", {}, "", "/run/log", 0},
      {"journal=run/j\n", {}, kJournalSocket, "/dev/log", 1},
      {"", {{"KELVOR_SYSLOG_SOCKET", "/tmp/log"}}, "", "/tmp/log", 0},
      {"", {{"KELVOR_JOURNAL_SOCKET", "/tmp/j"}}, "/tmp/j", "/dev/log", 0},
      {"journal=/run/j\n", {{"KELVOR_JOURNAL_SOCKET", "off"}}, "", "/dev/log", 0},
      // Both named: each line tries the journal, then syslog's socket.
      {"", {{"KELVOR_SYSLOG_SOCKET", "/tmp/log"}, {"KELVOR_JOURNAL_SOCKET", "/tmp/j"}}, "/tmp/j", "/tmp/log", 0},
      {"", {{"KELVOR_JOURNAL_SOCKET", "j"}}, kJournalSocket, "/dev/log", 1},
  };
  for (const Case& c : cases) {
    SyslogSettings s = syslogSettings(c.env, parseSyslogSettings(c.text));
    EXPECT_EQ(s.journal, c.journal) << c.text;
    EXPECT_EQ(s.socket, c.socket) << c.text;
    EXPECT_EQ(s.problems.size(), c.problems) << c.text;
  }
}

// addDosText and addText escape alike in the text but differ in the fields: only the first turns
// 0x82 into the UTF-8 bytes C3 A9. The expected datagram holds NUL bytes in the title's length (9,
// in 8 bytes), so std::string needs the full size: 21 + 22 + 27 + 13 + 8 + 10 = 101. A changed
// value changes that number too.
TEST(SyslogSink, JournalDatagramsAndFields) {
  SyslogLine line;
  addWord(line, "event", "program");
  addDosText(line, "user", "ROS\x82 \"T\"");
  addText(line, "terminal", "/dev/pts/\x82");
  addText(line, "title", "two\nlines");
  EXPECT_EQ(line.text, "event=program user=\"ROS\\x82 \\\"T\\\"\" terminal=\"/dev/pts/\\x82\" title=\"two\\x0Alines\"");
  // A name of the drive in UTF-8, a host path as its bytes.
  EXPECT_EQ(line.fields, (std::vector<JournalField>{{"KELVOR_EVENT", "program"},
                                                    {"KELVOR_USER", "ROS\xC3\xA9 \"T\""},
                                                    {"KELVOR_TERMINAL", "/dev/pts/\x82"},
                                                    {"KELVOR_TITLE", "two\nlines"}}));
  // A value with a newline goes in the binary form, its length in 64 bits little-endian.
  EXPECT_EQ(journalDatagram(line.fields), std::string("KELVOR_EVENT=program\nKELVOR_USER=ROS\xC3\xA9 \"T\"\n"
                                                      "KELVOR_TERMINAL=/dev/pts/\x82\nKELVOR_TITLE\n"
                                                      "\x09\0\0\0\0\0\0\0two\nlines\n",
                                                      101));
  EXPECT_EQ(journalDatagram({}), "");
}

TEST(SyslogSink, SettingsFileThatIsMissingOrNoFile) {
  test::TempDir dir;
  SyslogSettings missing = readSyslogSettings(dir.path / "syslog");
  EXPECT_FALSE(missing.send);
  EXPECT_TRUE(missing.problems.empty());
  fs::create_directory(dir.path / "dir");
  SyslogSettings notFile = readSyslogSettings(dir.path / "dir");
  EXPECT_FALSE(notFile.send);
  EXPECT_EQ(notFile.problems, std::vector<std::string>{(dir.path / "dir").string() + ": not a regular file"});
  dir.write("syslog", "facility=local5\nbad\n");
  SyslogSettings file = readSyslogSettings(dir.path / "syslog");
  // The bad second line does not undo the first, which sets 16 + 5 = 21. The problem is reported
  // with the file's path before the line number.
  EXPECT_TRUE(file.send);
  EXPECT_EQ(file.facility, 21);
  EXPECT_EQ(file.problems,
            std::vector<std::string>{(dir.path / "syslog").string() + ": line 2: no '=' (NAME=VALUE expected)"});
}

TEST(SyslogSink, TheEnvironmentComesBeforeTheFile) {
  SyslogSettings on = parseSyslogSettings("facility=local2\nsocket=/run/a\n");
  struct Case {
    std::map<std::string, std::string> env;
    // A reference, so the settings named in the table must outlive it; on and off are both
    // declared before it.
    const SyslogSettings& file;
    bool send;
    int facility;
    std::string socket;
    size_t problems;
  };
  const SyslogSettings off;
  // KELVOR_SYSLOG set to "off" stops sending but keeps local2 (18) and /run/a from the file.
  // Values that do not read are counted as problems, two in the last case, and the file's settings
  // stand.
  const Case cases[] = {
      {{}, off, false, kFacilityUser, "/dev/log", 0},
      {{{"KELVOR_SYSLOG", "local1"}}, off, true, 17, "/dev/log", 0},
      {{{"KELVOR_SYSLOG", "off"}}, on, false, 18, "/run/a", 0},
      {{{"KELVOR_SYSLOG", ""}}, on, true, 18, "/run/a", 0},  // empty says nothing
      {{{"KELVOR_SYSLOG", "user"}, {"KELVOR_SYSLOG_SOCKET", "/tmp/t/log"}}, on, true, 1, "/tmp/t/log", 0},
      {{{"KELVOR_SYSLOG_SOCKET", "/tmp/t/log"}}, off, false, kFacilityUser, "/tmp/t/log", 0},  // no sending by itself
      {{{"KELVOR_SYSLOG", "loud"}, {"KELVOR_SYSLOG_SOCKET", "log"}}, on, true, 18, "/run/a", 2},
  };
  for (const Case& c : cases) {
    SyslogSettings s = syslogSettings(c.env, c.file);
    EXPECT_EQ(s.send, c.send);
    EXPECT_EQ(s.facility, c.facility);
    EXPECT_EQ(s.socket, c.socket);
    EXPECT_EQ(s.problems.size(), c.problems);
  }
  SyslogSettings bad = syslogSettings({{"KELVOR_SYSLOG", "loud"}}, off);
  EXPECT_EQ(bad.problems,
            std::vector<std::string>{"KELVOR_SYSLOG: \"loud\" is no facility (user, local0 to local7 or off)"});
}

struct SinkTest : ::testing::Test {
  SyslogSettings to(const fs::path& socket) {
    SyslogSettings s;
    s.send = true;
    s.facility = kFacilityLocal0 + 4;
    s.socket = socket.string();
    s.journal.clear();  // as naming the socket does
    return s;
  }
  test::TempDir dir;
  DateTime t{2026, 12, 24, 4, 10, 0, 0, 0};
};

TEST_F(SinkTest, SendsEachLineAsOneDatagram) {
  test::DatagramListener log(dir.path / "log");
  ASSERT_TRUE(log.bound);
  SyslogSink sink;
  openSyslog(sink, to(log.path));
  ASSERT_TRUE(syslogOpen(sink));
  EXPECT_EQ(sink.facility, 20);
  // Not handed on to the programs Kelvor starts.
  EXPECT_TRUE(::fcntl(sink.fd, F_GETFD) & FD_CLOEXEC);
  // The facility is given with each line: 20 * 8 + 6 = 166 for the first, 10 * 8 + 5 = 85 for the
  // second, whatever the sink was set to.
  EXPECT_TRUE(sendSyslog(sink, sink.facility, kSeverityInfo, t, "event=a"));
  EXPECT_TRUE(sendSyslog(sink, kFacilityAuthPriv, kSeverityNotice, t, "event=b"));
  std::string pid = std::to_string(::getpid());
  EXPECT_EQ(log.take(), (std::vector<std::string>{"<166>Dec 24 10:00:00 kelvor[" + pid + "]: event=a",
                                                  "<85>Dec 24 10:00:00 kelvor[" + pid + "]: event=b"}));
  EXPECT_EQ(sink.dropped, 0u);
}

TEST_F(SinkTest, NothingIsSentUnlessAsked) {
  test::DatagramListener log(dir.path / "log");
  SyslogSettings s = to(log.path);
  s.send = false;
  SyslogSink sink;
  openSyslog(sink, s);
  EXPECT_FALSE(syslogOpen(sink));
  EXPECT_FALSE(sendSyslog(sink, kFacilityUser, kSeverityInfo, t, "event=a"));
  // With sending off a line is refused but not counted: dropped stands for lines that were meant
  // to go out.
  EXPECT_EQ(sink.dropped, 0u);
  EXPECT_TRUE(log.take().empty());
}

TEST_F(SinkTest, AMissingSocketDropsTheLine) {
  SyslogSink sink;
  openSyslog(sink, to(dir.path / "none"));
  EXPECT_FALSE(sendSyslog(sink, kFacilityUser, kSeverityInfo, t, "event=a"));
  EXPECT_FALSE(sendSyslog(sink, kFacilityUser, kSeverityInfo, t, "event=b"));
  EXPECT_EQ(sink.dropped, 2u);
  // A daemon that comes (back) later gets the next line.
  test::DatagramListener log(dir.path / "none");
  ASSERT_TRUE(log.bound);
  // There is no second openSyslog: the same sink reaches the socket that now exists. The two
  // earlier lines stay lost, so one datagram arrives.
  EXPECT_TRUE(sendSyslog(sink, kFacilityUser, kSeverityInfo, t, "event=c"));
  EXPECT_EQ(log.take().size(), 1u);
}

TEST_F(SinkTest, AFullSocketDropsLinesAndNeverWaits) {
  test::DatagramListener log(dir.path / "log", 4096);  // nobody reads it
  ASSERT_TRUE(log.bound);
  SyslogSink sink;
  openSyslog(sink, to(log.path));
  const std::string message(1000, 'x');
  int taken = 0;
  // The listener is read only after the loop, so a send that waited for room would hang the test
  // here.
  for (int i = 0; i < 2000; ++i) taken += sendSyslog(sink, kFacilityUser, kSeverityInfo, t, message) ? 1 : 0;
  EXPECT_GT(taken, 0);
  EXPECT_GT(sink.dropped, 0u);
  EXPECT_EQ(taken + static_cast<int>(sink.dropped), 2000);
  EXPECT_EQ(log.take().size(), static_cast<size_t>(taken));
}

// A line goes to the journal with the fields that name it; where the
// journal's socket is missing, to syslog; a full journal drops it.
TEST_F(SinkTest, TheJournalFirstThenSyslog) {
  test::DatagramListener log(dir.path / "log");
  test::DatagramListener journal(dir.path / "journal");
  ASSERT_TRUE(log.bound && journal.bound);
  SyslogSettings s = to(log.path);
  s.journal = journal.path.string();
  SyslogSink sink;
  openSyslog(sink, s);
  SyslogLine line;
  addWord(line, "event", "refused");
  EXPECT_TRUE(sendLine(sink, kFacilityAuthPriv, kSeverityWarning, t, line, "f3aad5cf49164f1f97f80a7798356640"));
  std::string pid = std::to_string(::getpid());
  // The journal gets facility and severity as two fields, 10 and 4, where the syslog datagram
  // further down joins them as 10 * 8 + 4 = 84. MESSAGE carries the line's whole text beside the
  // separate KELVOR_ field.
  EXPECT_EQ(journal.take(), std::vector<std::string>{"KELVOR_EVENT=refused\nMESSAGE=event=refused\n"
                                                     "MESSAGE_ID=f3aad5cf49164f1f97f80a7798356640\nPRIORITY=4\n"
                                                     "SYSLOG_FACILITY=10\nSYSLOG_IDENTIFIER=kelvor\nSYSLOG_PID=" +
                                                     pid + "\n"});
  EXPECT_TRUE(log.take().empty());
  // Without a MESSAGE_ID, none.
  EXPECT_TRUE(sendLine(sink, kFacilityUser, kSeverityInfo, t, line, ""));
  EXPECT_EQ(journal.take().at(0).find("MESSAGE_ID"), std::string::npos);

  s.journal = (dir.path / "none").string();
  openSyslog(sink, s);
  EXPECT_TRUE(sendLine(sink, kFacilityAuthPriv, kSeverityWarning, t, line, "f3aad5cf49164f1f97f80a7798356640"));
  EXPECT_EQ(log.take(), std::vector<std::string>{"<84>Dec 24 10:00:00 kelvor[" + pid + "]: event=refused"});
  // Reaching syslog in place of the journal is a delivery, not a loss.
  EXPECT_EQ(sink.dropped, 0u);

  test::DatagramListener full(dir.path / "full", 4096);  // nobody reads it
  ASSERT_TRUE(full.bound);
  s.journal = full.path.string();
  openSyslog(sink, s);
  // The title joins the event already in line and goes out twice, as its own field and inside
  // MESSAGE, so each datagram is over 2000 bytes.
  addText(line, "title", std::string(1000, 'x'));
  int taken = 0;
  for (int i = 0; i < 200; ++i) taken += sendLine(sink, kFacilityUser, kSeverityInfo, t, line, "") ? 1 : 0;
  EXPECT_GT(sink.dropped, 0u);
  // dropped was 0 before the loop, so the sum covers just these 200 lines.
  EXPECT_EQ(taken + static_cast<int>(sink.dropped), 200);
  EXPECT_TRUE(log.take().empty());  // a full journal is no reason for syslog
}

}  // namespace
}  // namespace kelvor
