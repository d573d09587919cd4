/*
 * Checks the two small file formats through which sessions are watched and asked to end: the live
 * record with its screen, and the logoff request. Most tests write bytes with the real writer,
 * parse them back, and then damage the bytes or the fields to see that the parser returns nothing.
 * The records built from sample sit at the edge of the allowed ranges, so a small change is enough
 * to make one invalid. The last test covers the time differences taken between such records' time
 * texts.
 */
#include "session/live_file.h"

#include <gtest/gtest.h>

namespace kelvor {
namespace {

LiveState sample() {
  LiveState s;
  s.id = "0123456789abcdef";
  s.pid = 4242;
  s.started = "03-01-2027 09:00:00";
  s.terminal = "/dev/pts/3";
  s.remote = "192.0.2.7";
  s.state = "menu";
  s.since = "03-01-2027 09:31:05";
  s.user = "Ann \x84mith";  // a CP437 letter
  s.level = "5";
  s.login = "03-01-2027 09:31:05";
  s.menu = "31";
  s.program = "C:\\UTIL\\EDIT.COM";
  s.programSince = "03-01-2027 09:40:00";
  // Row 24 and column 80 are the largest accepted values; column 80 is one past the last cell,
  // where the cursor stands while a wrap is pending.
  s.cursorRow = 24, s.cursorCol = 80, s.cursorStart = 32, s.cursorEnd = 7;
  return s;
}

Page everyByte() {
  Page p{};
  // Both casts wrap at 256. As 7 is odd, the attributes also run through all 256 values: cell 37
  // gets 259 - 256 = 3. Line ends and zero bytes therefore occur in the cells too.
  for (size_t i = 0; i < p.size(); ++i) p[i] = Cell{static_cast<uint8_t>(i), static_cast<uint8_t>(i * 7)};
  return p;
}

void expectSame(const LiveState& a, const LiveState& b) {
  EXPECT_EQ(a.id, b.id);
  EXPECT_EQ(a.pid, b.pid);
  EXPECT_EQ(a.started, b.started);
  EXPECT_EQ(a.terminal, b.terminal);
  EXPECT_EQ(a.remote, b.remote);
  EXPECT_EQ(a.state, b.state);
  EXPECT_EQ(a.since, b.since);
  EXPECT_EQ(a.user, b.user);
  EXPECT_EQ(a.level, b.level);
  EXPECT_EQ(a.login, b.login);
  EXPECT_EQ(a.menu, b.menu);
  EXPECT_EQ(a.program, b.program);
  EXPECT_EQ(a.programSince, b.programSince);
  EXPECT_EQ(a.cursorRow, b.cursorRow);
  EXPECT_EQ(a.cursorCol, b.cursorCol);
  EXPECT_EQ(a.cursorStart, b.cursorStart);
  EXPECT_EQ(a.cursorEnd, b.cursorEnd);
}

TEST(LiveFile, RoundTripWithEveryCellByteAndLeftOverTail) {
  const std::string bytes = liveFileBytes(sample(), everyByte());
  // A shorter record written over a longer one leaves the old end behind, so the parser must stop
  // where its own record ends.
  for (const std::string& file : {bytes, bytes + "tail of a longer record that came before\n"}) {
    std::optional<LiveRecord> r = parseLiveFile(file);
    ASSERT_TRUE(r);
    expectSame(r->state, sample());
    EXPECT_EQ(r->screen, everyByte());
  }
  LiveState empty = sample();
  empty.user = empty.level = empty.login = empty.menu = empty.program = empty.programSince = empty.remote = "";
  std::optional<LiveRecord> r = parseLiveFile(liveFileBytes(empty, Page{}));
  ASSERT_TRUE(r);
  expectSame(r->state, empty);
}

TEST(LiveFile, ControlCharactersInValuesNeverReachTheFile) {
  LiveState s = sample();
  // Left as it is, the line end would start a second state line inside the record. Each control
  // character becomes one '?', so the length stays the same.
  s.user = "Eve\nstate=saver\x1b[2J";
  s.terminal = std::string("pts/\x00\x7f", 6);
  std::optional<LiveRecord> r = parseLiveFile(liveFileBytes(s, Page{}));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->state.user, "Eve?state=saver?[2J");
  EXPECT_EQ(r->state.terminal, "pts/??");
  EXPECT_EQ(r->state.state, "menu");
}

// A reader meeting a rewrite half done (any prefix, any byte of the old
// record left in place) gets nothing and reads again.
TEST(LiveFile, TornOrChangedRecordsAreRefused) {
  const std::string bytes = liveFileBytes(sample(), everyByte());
  // The loop stops before the full length, because the whole record is valid.
  for (size_t n = 0; n < bytes.size(); ++n) EXPECT_FALSE(parseLiveFile(bytes.substr(0, n))) << n;
  for (size_t at = 0; at < bytes.size(); at += 7) {
    std::string changed = bytes;
    // Flipping one bit guarantees that the byte differs, whatever it was.
    changed[at] = static_cast<char>(changed[at] ^ 0x20);
    EXPECT_FALSE(parseLiveFile(changed)) << at;
  }
}

// Records whose checksum is right but whose fields are not a Kelvor's.
TEST(LiveFile, WrongFieldsAreRefusedEvenWithTheirChecksum) {
  struct Case {
    const char* what;
    void (*change)(LiveState&);
  };
  const Case cases[] = {
      {"short id", [](LiveState& s) { s.id = "abc"; }},
      {"id in capitals", [](LiveState& s) { s.id = "0123456789ABCDEF"; }},
      {"cursor row 25", [](LiveState& s) { s.cursorRow = 25; }},
      {"cursor column 81", [](LiveState& s) { s.cursorCol = 81; }},
      {"cursor shape 256", [](LiveState& s) { s.cursorStart = 256; }},
      {"negative pid", [](LiveState& s) { s.pid = -1; }},
  };
  for (const Case& c : cases) {
    // The writer computes the checksum over the wrong field, so only the parser's check of the
    // field itself can refuse the record.
    LiveState s = sample();
    c.change(s);
    EXPECT_FALSE(parseLiveFile(liveFileBytes(s, Page{}))) << c.what;
  }
}

TEST(LogoffRequest, RoundTripAndWhatIsRefused) {
  LogoffRequest sent{"0123456789abcdef", "Closing at six"};
  std::optional<LogoffRequest> r = parseLogoffRequest(logoffRequestBytes(sent));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->id, sent.id);
  EXPECT_EQ(r->message, sent.message);
  // An empty message is allowed; a missing message line is not, as the list below shows.
  EXPECT_EQ(parseLogoffRequest(logoffRequestBytes({sent.id, ""}))->message, "");
  // What a request carries of a message: printable ASCII, one box row.
  EXPECT_EQ(logoffMessageText("caf\xc3\xa9\x1b[H"), "caf???[H");
  // Text that is too long is cut to the width, not refused. Above, the two UTF-8 bytes of one
  // letter give two '?', since the text is handled byte by byte.
  EXPECT_EQ(logoffMessageText(std::string(80, 'x')), std::string(kLogoffMessageWidth, 'x'));

  const std::string good = logoffRequestBytes(sent);
  // Each entry breaks one rule. The first lacks only its final line end, which is how a reader
  // knows that the request is complete.
  const std::string refused[] = {
      good.substr(0, good.size() - 1),                         // still being written
      "KELVOR LOGOFF 1\nid=0123456789abcdef\n",                // no message
      good + "message=again\n",                                // a key twice
      good + "extra=1\n",                                      // a line too many
      "KELVOR LOGOFF 1\nid=0123456789abcdeg\nmessage=x\n",     // no id
      "KELVOR LOGOFF 1\nid=0123456789abcdef\nmessage=\xff\n",  // a byte no message has
      "KELVOR LOGOFF 2\nid=0123456789abcdef\nmessage=x\n",     // another format
      "",
  };
  for (const std::string& bytes : refused) EXPECT_FALSE(parseLogoffRequest(bytes)) << bytes;
}

TEST(LiveFile, SecondsBetweenTimes) {
  // The result is signed, later minus earlier: one hour and one second is 3601, and a second time
  // that lies before the first gives a negative number. Empty text, month 13 or minute 61 gives no
  // value, not 0, which would mean equal times.
  EXPECT_EQ(secondsBetween("03-01-2027 09:31:05", "03-01-2027 10:31:06"), 3601);
  EXPECT_EQ(secondsBetween("12-31-2026 23:59:59", "01-01-2027 00:00:01"), 2);
  EXPECT_EQ(secondsBetween("03-01-2027 09:31:05", "03-01-2027 09:31:00"), -5);
  EXPECT_FALSE(secondsBetween("", "03-01-2027 09:31:00"));
  EXPECT_FALSE(secondsBetween("13-01-2027 09:31:05", "03-01-2027 09:31:00"));
  EXPECT_FALSE(secondsBetween("03-01-2027 09:61:05", "03-01-2027 09:31:00"));
}

}  // namespace
}  // namespace kelvor
