/*
 * Checks how a live session is picked by a word, listed in three formats and judged fit to be
 * ended. The slot helper builds the input for all three: with a user it is a session at a menu,
 * without one a terminal at the password screen. No machine or files are involved, as the
 * functions work on the values passed in and the current time is an argument.
 */
#include "companions/admin/sessions.h"

#include <gtest/gtest.h>

namespace kelvor::admin {
namespace {

LiveSlot slot(int n, const std::string& terminal, const std::string& user) {
  LiveSlot s;
  s.slot = n;
  LiveState& st = s.record.state;
  st.id = "0123456789abcdef";
  st.terminal = terminal;
  st.user = user;
  st.level = user.empty() ? "" : "5";
  st.state = user.empty() ? "password screen" : "menu";
  st.since = st.login = "03-01-2027 09:31:05";
  if (user.empty()) st.login = "";
  st.menu = user.empty() ? "" : "31";
  st.program = user.empty() ? "" : "EDIT.COM";
  // Set even without a user or program, so the listing has to go by the program name when it
  // decides whether to show a running time.
  st.programSince = "03-01-2027 09:40:00";
  return s;
}

TEST(Sessions, ASlotOrATerminalNamesOne) {
  // The slot numbers differ from the positions, so "12" must be matched against the slot itself.
  // "3" means slot 3 and not /dev/pts/3, and the empty word must not match the empty terminal of
  // slot 3.
  std::vector<LiveSlot> all = {slot(0, "/dev/pts/3", "Ann"), slot(12, "/dev/tty1", ""), slot(3, "", "Bob")};
  struct Case {
    const char* word;
    int slot;  // -1: none
  } cases[] = {{"0", 0},          {"12", 12}, {"3", 3},       {"/dev/pts/3", 0}, {"pts/3", 0},     {"tty1", 12},
               {"/dev/tty1", 12}, {"7", -1},  {"pts/33", -1}, {"", -1},          {"dev/tty1", -1}, {"1000", -1}};
  for (const Case& c : cases) {
    std::optional<LiveSlot> s = findSession(all, c.word);
    EXPECT_EQ(s ? s->slot : -1, c.slot) << c.word;
  }
}

TEST(Sessions, WhoLinesInEachFormat) {
  // One hour and 30 seconds after the program's start at 09:40:00, shown as 1:00:30 in text and
  // 3630 elsewhere.
  Micros now = fromDateTime(2027, 3, 1, 10, 40, 30);
  std::vector<LiveSlot> all = {slot(0, "/dev/pts/3", "Ann \"Nan\", Smith\\"), slot(1, "/dev/pts/4", "")};
  std::vector<std::string> text = whoLines(all, now, ListFormat::Text);
  ASSERT_EQ(text.size(), 3u);
  EXPECT_EQ(text[1].substr(0, 18), "   0 /dev/pts/3   ");
  EXPECT_NE(text[1].find("menu 31, EDIT.COM for 1:00:30"), std::string::npos) << text[1];
  EXPECT_NE(text[2].find("password screen           -     03-01-2027 09:31:05 password screen"), std::string::npos)
      << text[2];
  std::vector<std::string> csv = whoLines(all, now, ListFormat::Csv);
  ASSERT_EQ(csv.size(), 3u);
  EXPECT_EQ(csv[1], "0,/dev/pts/3,,\"Ann \"\"Nan\"\", Smith\\\",5,menu,03-01-2027 09:31:05,31,EDIT.COM,3630");
  EXPECT_EQ(csv[2], "1,/dev/pts/4,,,,password screen,03-01-2027 09:31:05,,,");
  std::vector<std::string> json = whoLines(all, now, ListFormat::Json);
  // JSON has no heading line, unlike text and CSV, so the sessions start at index 0.
  ASSERT_EQ(json.size(), 2u);
  EXPECT_NE(json[0].find("\"user\":\"Ann \\\"Nan\\\", Smith\\\\\""), std::string::npos) << json[0];
  EXPECT_NE(json[0].find("\"programSeconds\":3630}"), std::string::npos) << json[0];
  // Without a program JSON leaves the key out, while CSV keeps an empty column.
  EXPECT_EQ(json[1].find("programSeconds"), std::string::npos) << json[1];
}

TEST(Sessions, OnlyAnOpenSessionCanBeEnded) {
  // An empty reason means the session can be ended.
  EXPECT_EQ(noSessionReason(slot(0, "", "Ann").record.state), "");
  LiveState s = slot(0, "", "").record.state;
  EXPECT_NE(noSessionReason(s).find("password screen"), std::string::npos);
  s.state = "main screen";  // a mode without logins
  EXPECT_NE(noSessionReason(s).find("no session"), std::string::npos);
  s = slot(0, "", "Ann").record.state;
  s.state = "logging off";
  EXPECT_NE(noSessionReason(s).find("ending already"), std::string::npos);
}

}  // namespace
}  // namespace kelvor::admin
