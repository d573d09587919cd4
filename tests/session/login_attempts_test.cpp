/*
 * Checks how refused passwords are counted and how a lockout follows a terminal or an SSH client
 * from one run of the program to the next. The first tests feed the record, key and time helpers
 * with tables of values. The others run the login on a simulated machine, where a script types the
 * keys and moves the clock. Each such run has its own Machine and Kelvor, so what passes between
 * runs goes through files on the fixture's drive: DENY.CNT for counts and dark times, DENY.LOG for
 * refusals. A later run must therefore be given a start time derived from the end of the one
 * before.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "console/date_text.h"
#include "session/login.h"
#include "session/login_attempts.h"
#include "session/password.h"
#include "support/test_support.h"
#include "system/files.h"

namespace kelvor {
namespace {

namespace fs = std::filesystem;

const Micros kStart = fromDateTime(1990, 1, 5, 9, 31, 10);

// A time of 0 is written as blanks and has to come back as 0. The name of 40 letters fills its
// field completely, so a wrong offset behind it would show.
TEST(AttemptsRecord, ReadsBackWhatItWrites) {
  const Attempts cases[] = {
      {"", 0, 0, 0},
      {"/dev/pts/3", 2, fromDateTime(1990, 1, 5, 9, 31, 10), 0},
      {"/dev/tty1", 0, 0, fromDateTime(2031, 12, 31, 23, 59, 59)},
      {std::string(40, 'x'), 1, fromDateTime(1980, 1, 1, 0, 0, 0), fromDateTime(1999, 2, 28, 12, 0, 1)},
  };
  for (const Attempts& a : cases) {
    std::string r = attemptsRecord(a);
    ASSERT_EQ(r.size(), static_cast<size_t>(kAttemptsRecordLength)) << a.terminal;
    std::optional<Attempts> b = parseAttemptsRecord(r);
    ASSERT_TRUE(b) << r;
    // The parser gives the terminal back with its padding, so /dev/tty1 returns with 31 blanks
    // behind it.
    EXPECT_EQ(b->terminal, field(a.terminal, kTerminalWidth));
    EXPECT_EQ(b->refusals, a.refusals);
    EXPECT_EQ(b->lastRefusal, a.lastRefusal);
    EXPECT_EQ(b->darkUntil, a.darkUntil);
  }
  // Pins the layout: name in bytes 0 to 39, count right-aligned in 40 and 41, the last refusal's
  // date at 43 and time at 54, the dark time's date at 63 and time at 74, line end at 82, 84 bytes
  // in all. An empty time takes 20 blanks here: one separator, then 19 for date and time.
  EXPECT_EQ(attemptsRecord({"/dev/pts/3", 2, kStart, 0}),
            field("/dev/pts/3", 40) + " 2 01-05-1990 09:31:10" + std::string(20, ' ') + "\r\n");
}

TEST(AttemptsRecord, RefusesWhatIsNotOne) {
  const std::string good = attemptsRecord({"/dev/pts/3", 1, kStart, kStart + 30 * kSecond});
  struct Case {
    size_t at;
    std::string bytes;  // written over the good record at `at`
  };
  // The offsets follow the layout pinned above. A 3 at byte 41 is above the highest count
  // accepted, and a 1 at byte 40 turns the count into 11. The dates fail by range (month 13 or 00,
  // day 32, year 1979, hour 24) or by shape: a field may be wholly blank, but not blank in part,
  // as with a year beside an empty month and day.
  const Case cases[] = {
      {41, "3"},  {41, "x"},  {40, "1"}, {82, "\n\n"}, {43, "13"}, {46, "32"}, {49, "1979"}, {54, "24"},
      {57, "60"}, {60, "60"}, {63, "X"}, {45, "/"},    {43, "  "}, {73, "x"},  {43, "00"},   {63, "  -  -"},
  };
  for (const Case& c : cases) {
    std::string r = good;
    r.replace(c.at, c.bytes.size(), c.bytes);
    EXPECT_FALSE(parseAttemptsRecord(r)) << c.at << " " << c.bytes;
  }
  // The length has to be exact: 83 or 85 bytes are refused although the rest is good.
  EXPECT_FALSE(parseAttemptsRecord(good.substr(0, 83)));
  EXPECT_FALSE(parseAttemptsRecord(good + " "));
}

// An IPv4 address counts whole, an IPv6 address by its first 64 bits, so a client that changes its
// address within its network keeps its count. Different spellings must give one key, or the same
// client would get several counts. Text that is no address falls back to the terminal.
TEST(AttemptsRecord, AnSshLoginCountsUnderItsClientOthersUnderTheirTerminal) {
  struct Case {
    const char *terminal, *address, *want;
  };
  const Case cases[] = {
      {"/dev/pts/3", "", "/dev/pts/3"},
      {"", "", ""},
      {"/dev/pts/3", "203.0.113.9", "addr 203.0.113.9"},
      {"", "203.0.113.9", "addr 203.0.113.9"},
      {"/dev/pts/3", "::ffff:203.0.113.9", "addr 203.0.113.9"},  // the same client
      {"/dev/pts/3", "2a02:1210:5e0a:b100:1c4d:3e2f:8a9b:cdef", "addr 2a02:1210:5e0a:b100::/64"},
      {"/dev/pts/3", "2A02:1210:5E0A:B100::9", "addr 2a02:1210:5e0a:b100::/64"},  // the same network
      {"/dev/pts/3", "::1", "addr ::/64"},
      {"/dev/pts/3", "host.example", "/dev/pts/3"},  // what remoteAddress never gives
  };
  for (const Case& c : cases) {
    std::string key = loginKey(c.terminal, c.address);
    EXPECT_EQ(key, c.want) << c.address;
    // The key is stored in the terminal field of the record; a longer one would be cut and no
    // longer match itself.
    EXPECT_LE(key.size(), static_cast<size_t>(kTerminalWidth)) << c.address;
  }
}

// Both limits are inclusive: a refusal 300 s old still counts and one of 301 s does not, 65 s of
// dark still hold and 66 s do not. Seconds left are whole ones, so half a second gives 0.
TEST(AttemptsRecord, CountsOnlyWhatIsRecentAndDarkOnlyWithinTheLockout) {
  struct Case {
    int refusals;
    Micros lastAgo, darkAhead;  // from now; 0 leaves the field empty
    int inForce, darkSeconds;
  };
  const Micros now = kStart + 3600 * kSecond;
  const Case cases[] = {
      {2, 10 * kSecond, 0, 2, 0},   {1, 300 * kSecond, 0, 1, 0},
      {2, 301 * kSecond, 0, 0, 0},   // forgotten after five minutes
      {2, -10 * kSecond, 0, 2, 0},   // a clock set back a little
      {2, -400 * kSecond, 0, 0, 0},  // a clock set back far
      {0, 0, 30 * kSecond, 0, 30},  {0, 0, 65 * kSecond, 0, 65},
      {0, 0, 66 * kSecond, 0, 0},  // further than any lockout: a clock set back
      {0, 0, kSecond / 2, 0, 0},    {0, 0, -kSecond, 0, 0},
  };
  for (const Case& c : cases) {
    // A 0 in the case is passed on as 0, the empty field, because now - 0 would mean a refusal at
    // this very moment.
    Attempts a{"", c.refusals, c.lastAgo ? now - c.lastAgo : 0, c.darkAhead ? now + c.darkAhead : 0};
    EXPECT_EQ(refusalsInForce(a, now), c.inForce) << c.lastAgo;
    EXPECT_EQ(darkSecondsLeft(a, now), c.darkSeconds) << c.darkAhead;
  }
}

// Thrown out of the wait script, so it unwinds runLogin wherever that happens to wait. login()
// catches it, and `accepted` stays false.
struct Gone {};  // the connection of a Kelvor is cut

// What one Kelvor on the shared drive did.
struct LoginRun {
  bool accepted = false;
  // Stays -1 until a password screen has been seen, which also tells the script that the early
  // keys may still be due.
  Micros firstScreen = -1;  // the first password screen
  Micros end = 0;
  std::string message;  // row 22 under the last refused password
  int64_t tones = 0;
  std::string loginTime;
};

// The drive lives as long as the test while the machines come and go, so a login finds the files
// that the one before has left. The user file holds a single record of 44 bytes: 8 of scrambled
// password, 1 of level, 25 of name and 10 blanks.
struct SharedDrive : ::testing::Test {
  SharedDrive() {
    fs::create_directories(drive.path / "KELVOR");
    drive.write("KELVOR/USER.LOG",
                scramblePassword(field("SECRET", 8)) + "5" + field("Mary Jones", 25) + std::string(10, ' '));
  }

  // A Kelvor on terminal `tty` started at `at` types the passwords in turn,
  // each once a password screen waits for one; it is cut off `linger`
  // after the message under the last one. `early` is typed at once. An SSH
  // login comes from the address `from`.
  LoginRun login(const std::string& tty, Micros at, const std::vector<std::string>& typed, Micros linger = 0,
                 const std::string& early = "", const std::string& from = "") {
    SimBackend backend;
    backend.clock = at;
    Machine m(backend);
    m.drives.roots['C' - 'A'] = drive.path;
    // Without a name the variable stays unset, and the refusals count under the empty key.
    if (!tty.empty()) m.env["KELVOR_TERMINAL"] = tty;
    // SSH puts the client's address and port first in this variable, then the server's; the key is
    // built from the first word.
    if (!from.empty()) m.env["SSH_CONNECTION"] = from + " 50022 10.0.0.1 22";
    Kelvor k(m);
    k.config.securityMode = 2;
    k.config.mainForeground = 15, k.config.mainBackground = 1;
    LoginRun run;
    size_t next = 0;
    Micros messageAt = -1;
    auto row = [&m](int r) {
      std::string s;
      for (int c = 0; c < kCols; ++c) s += static_cast<char>(m.video.at(0, r - 1, c).ch);
      return s;
    };
    // Called while the program waits. A blank row 21 has to be checked together with the prompt on
    // row 11, because the prompt alone does not tell whether a refusal message is still up.
    backend.script = [&](Machine& mm) {
      // Time moves in steps of half a second, so the timing checks below allow a second either
      // way.
      backend.target = backend.clock + kSecond / 2;
      // The clock test limits the early keys to the very start, and the empty key buffer keeps
      // them from being typed twice. The cast through uint8_t keeps a char above 127 from turning
      // negative.
      if (!early.empty() && run.firstScreen < 0 && next == 0 && mm.keys.empty() && backend.clock == at)
        for (char c : early) mm.pushKey(static_cast<KeyCode>(static_cast<uint8_t>(c)));
      bool blankMessage = row(21) == std::string(80, ' ');
      // Waits until the last password has been typed, so the message kept is the one for the last
      // refusal and not for an earlier one.
      if (next == typed.size() && !blankMessage && messageAt < 0) {
        messageAt = backend.clock;
        run.message = trimRight(row(22));
      }
      // A message that has just appeared has set messageAt to the present, so a linger of 0 cuts
      // the run in this same wait.
      if (messageAt >= 0 && backend.clock >= messageAt + linger) throw Gone{};
      if (row(11).substr(32, 14) != "Enter Password" || !blankMessage) return;
      if (run.firstScreen < 0) run.firstScreen = backend.clock;
      // Nothing is left to type, so the run is cut here instead of waiting without end.
      if (next == typed.size()) throw Gone{};
      for (char c : typed[next++]) mm.pushKey(static_cast<KeyCode>(static_cast<uint8_t>(c)));
    };
    try {
      run.accepted = runLogin(k) == Flow::SessionStart;
    } catch (const Gone&) {
    }
    // Reached after a success and after a cut alike, so `end` holds the moment of either.
    run.end = backend.clock;
    run.tones = m.speaker.queued;
    run.loginTime = k.session.loginTime;
    return run;
  }

  // A refusal takes 28 bytes: 8 for the masked password, 8 for the time, 2 blanks and 10 for the
  // date.
  int64_t denyRecords() const { return static_cast<int64_t>(drive.read("KELVOR/DENY.LOG").size()) / 28; }

  // Steps through the file by whole records. A key without a record and a record that does not
  // parse both give an empty Attempts, which a test sees as darkUntil 0.
  Attempts record(const std::string& tty) const {
    std::string data = drive.read("KELVOR/DENY.CNT");
    for (size_t at = 0; at + kAttemptsRecordLength <= data.size(); at += kAttemptsRecordLength)
      if (data.substr(at, kTerminalWidth) == field(tty, kTerminalWidth))
        return parseAttemptsRecord(data.substr(at, kAttemptsRecordLength)).value_or(Attempts{});
    return Attempts{};
  }

  test::TempDir drive;
};

TEST_F(SharedDrive, ANewKelvorDuringALockoutStartsDarkAndChecksNothingUntilItEnds) {
  struct Case {
    const char* when;
    Micros linger;  // how long the first Kelvor stays after its third message
  };
  // Cut off under the third message (before its alarm), or 10 s into its dark.
  const Case cases[] = {{"under the message", 2 * kSecond}, {"in the dark", 6 * kSecond + 29 * kSecond + 10 * kSecond}};
  // The longer stay is 6 + 29 + 10 = 45 s after the message, less than the 65 s a lockout may
  // last, so both cuts fall inside it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.when);
    fs::remove(drive.path / "KELVOR/DENY.CNT");
    fs::remove(drive.path / "KELVOR/DENY.LOG");
    LoginRun first = login("/dev/pts/3", kStart, {"WRONG1\r", "WRONG2\r", "WRONG3\r"}, c.linger);
    ASSERT_FALSE(first.accepted);
    EXPECT_EQ(first.message, "         You have 0 more attempts before Kelvor will lock you out");
    // In the first case the alarm has not begun, yet the dark time must already be on file;
    // otherwise cutting the connection under the message would end the lockout.
    Micros darkUntil = record("/dev/pts/3").darkUntil;
    ASSERT_GT(darkUntil, first.end);

    // The right password, typed at once, is dropped: the screen stays dark
    // until the lockout ends, and only the password typed after it opens.
    Micros at = first.end + 2 * kSecond;
    LoginRun second = login("/dev/pts/3", at, {"SECRET\r"}, 0, "SECRET\r");
    EXPECT_TRUE(second.accepted);
    EXPECT_GE(second.firstScreen, darkUntil - kSecond);
    EXPECT_LE(second.firstScreen, darkUntil + kSecond);
    // Rules out a lockout so short that the two checks above would hold without any real dark.
    EXPECT_GT(second.firstScreen, at + 5 * kSecond);
    EXPECT_EQ(second.tones, 0);  // no second alarm
    EXPECT_EQ(second.loginTime, dosTime(toDateTime(second.firstScreen)));
    // Still the three of the first run: the keys dropped in the dark are not logged as a refusal.
    EXPECT_EQ(denyRecords(), 3);

    // Another terminal is not locked.
    LoginRun other = login("/dev/pts/8", at, {"SECRET\r"});
    EXPECT_TRUE(other.accepted);
    EXPECT_EQ(other.firstScreen, at);
  }
}

TEST_F(SharedDrive, AnSshClientsLockoutFollowsItToEveryTerminalAndNoOneElse) {
  LoginRun first = login("/dev/pts/3", kStart, {"WRONG1\r", "WRONG2\r", "WRONG3\r"}, 2 * kSecond, "", "203.0.113.9");
  ASSERT_FALSE(first.accepted);
  EXPECT_EQ(first.message, "         You have 0 more attempts before Kelvor will lock you out");
  Micros darkUntil = record("addr 203.0.113.9").darkUntil;
  ASSERT_GT(darkUntil, first.end);
  // Nothing may be kept under the terminal itself, since the next client can be given the same
  // one.
  EXPECT_EQ(record("/dev/pts/3").darkUntil, 0);

  Micros at = first.end + 2 * kSecond;
  LoginRun parallel = login("/dev/pts/5", at, {"SECRET\r"}, 0, "SECRET\r", "203.0.113.9");
  EXPECT_TRUE(parallel.accepted);
  EXPECT_GE(parallel.firstScreen, darkUntil - kSecond);
  EXPECT_LE(parallel.firstScreen, darkUntil + kSecond);

  // The next client on the reused pts, and the console's own login there.
  for (const char* from : {"198.51.100.4", ""}) {
    // This run gets the same `at`, inside the first client's lockout, so a first screen at exactly
    // that time shows that it had no dark at all.
    LoginRun other = login("/dev/pts/3", at, {"SECRET\r"}, 0, "", from);
    EXPECT_TRUE(other.accepted) << from;
    EXPECT_EQ(other.firstScreen, at) << from;
  }
}

// Its parallel connection locks the client while this password screen is
// already up: the password typed there is not checked, and the screen is dark
// until the lockout ends.
TEST_F(SharedDrive, ALockoutReachesAPasswordScreenAlreadyUp) {
  SimBackend backend;
  backend.clock = kStart;
  Machine m(backend);
  m.drives.roots['C' - 'A'] = drive.path;
  m.env["KELVOR_TERMINAL"] = "/dev/pts/5";
  m.env["SSH_CONNECTION"] = "203.0.113.9 50022 10.0.0.1 22";
  Kelvor k(m);
  k.config.securityMode = 2;
  std::vector<Micros> typedAt;
  backend.script = [&](Machine& mm) {
    backend.target = backend.clock + kSecond / 2;
    std::string row11;
    for (int c = 32; c < 46; ++c) row11 += static_cast<char>(mm.video.at(0, 10, c).ch);
    // Types once for a screen: keys still queued or a clock that has not moved mean that the last
    // password is not dealt with yet.
    if (row11 != "Enter Password" || !mm.keys.empty() || (!typedAt.empty() && typedAt.back() == backend.clock)) return;
    // Written when the screen is already up, so the login has to look at the record again once a
    // password comes in.
    if (typedAt.empty()) markDark(mm, "addr 203.0.113.9", 30);  // the other connection's alarm has played
    typedAt.push_back(backend.clock);
    for (char c : std::string("SECRET\r")) mm.pushKey(static_cast<KeyCode>(static_cast<uint8_t>(c)));
  };
  EXPECT_EQ(runLogin(k), Flow::SessionStart);
  ASSERT_GE(typedAt.size(), 2u);
  EXPECT_GE(typedAt[1], typedAt[0] + 29 * kSecond);
  // The dropped password is no refusal, and this connection plays no alarm of its own.
  EXPECT_EQ(denyRecords(), 0);
  EXPECT_EQ(m.speaker.queued, 0);
}

// The message after refusal n in a row shows 3 - n: A and B in one run leave 1, and C in the next
// run leaves 0.
TEST_F(SharedDrive, RefusalsInARowCarryOverToTheNextKelvorOfTheTerminal) {
  struct Step {
    const char* tty;
    Micros after;  // from the end of the step before
    std::vector<std::string> typed;
    bool accepted;
    const char* message;    // under the last refusal; nullptr when accepted
    const char* from = "";  // the SSH client, if any
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
  };
  const std::string two = "         You have 2 more attempts before Kelvor will lock you out";
  const std::string one = "         You have 1 more attempts before Kelvor will lock you out";
  const std::string none = "         You have 0 more attempts before Kelvor will lock you out";
  const Case cases[] = {
      {"two, then the last",
       {{"/dev/pts/3", 0, {"A\r", "B\r"}, false, one.c_str()}, {"/dev/pts/3", kSecond, {"C\r"}, false, none.c_str()}}},
      {"a success gives all back",
       {{"/dev/pts/3", 0, {"A\r", "B\r"}, false, one.c_str()},
        {"/dev/pts/3", kSecond, {"SECRET\r"}, true, nullptr},
        {"/dev/pts/3", kSecond, {"C\r"}, false, two.c_str()}}},
      {"forgotten after five minutes",
       {{"/dev/pts/3", 0, {"A\r", "B\r"}, false, one.c_str()},
        {"/dev/pts/3", 301 * kSecond, {"C\r"}, false, two.c_str()}}},
      {"each terminal its own",
       {{"/dev/pts/3", 0, {"A\r", "B\r"}, false, one.c_str()},
        {"", kSecond, {"C\r"}, false, two.c_str()},
        {"/dev/pts/4", kSecond, {"D\r"}, false, two.c_str()},
        {"/dev/pts/3", kSecond, {"E\r"}, false, none.c_str()}}},
      {"one SSH client on reused and parallel terminals",
       {{"/dev/pts/3", 0, {"A\r"}, false, two.c_str(), "203.0.113.9"},
        {"/dev/pts/3", kSecond, {"B\r"}, false, one.c_str(), "203.0.113.9"},
        {"/dev/pts/5", kSecond, {"C\r"}, false, none.c_str(), "203.0.113.9"}}},
      {"another client, or the console, on a reused terminal starts clean",
       {{"/dev/pts/3", 0, {"A\r", "B\r"}, false, one.c_str(), "203.0.113.9"},
        {"/dev/pts/3", kSecond, {"C\r"}, false, two.c_str(), "198.51.100.4"},
        {"/dev/pts/3", kSecond, {"D\r"}, false, two.c_str()},
        {"/dev/pts/7", kSecond, {"E\r"}, false, none.c_str(), "203.0.113.9"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the counts of the case before. DENY.LOG may grow, as nothing here reads it.
    fs::remove(drive.path / "KELVOR/DENY.CNT");
    Micros at = kStart;
    for (const Step& s : c.steps) {
      // The run is cut a second after its message, and the next step counts from there, so a step
      // 301 s later is past the 300 s limit.
      LoginRun r = login(s.tty, at + s.after, s.typed, kSecond, "", s.from);
      EXPECT_EQ(r.accepted, s.accepted) << s.tty;
      if (s.message) {
        EXPECT_EQ(r.message, s.message) << s.tty;
      }
      at = r.end;
    }
  }
}

// A success has no count to clear here and must not create the file just for that.
TEST_F(SharedDrive, AKelvorHomeWithoutCounterIsLeftAloneBySuccess) {
  LoginRun r = login("/dev/pts/3", kStart, {"SECRET\r"});
  EXPECT_TRUE(r.accepted);
  EXPECT_FALSE(fs::exists(drive.path / "KELVOR/DENY.CNT"));
}

}  // namespace
}  // namespace kelvor
