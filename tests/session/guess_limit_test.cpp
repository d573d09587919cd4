// The companions' password checks, counted per caller in DENY.CNT.
#include "session/guess_limit.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "session/login_attempts.h"
#include "session/user_file.h"
#include "support/datagram_listener.h"
#include "support/test_support.h"

namespace kelvor {
namespace {

namespace fs = std::filesystem;

struct Guesses : ::testing::Test {
  Guesses() {
    fs::create_directories(sm.drive.path / "KELVOR");
    sm.backend.clock = start;
  }
  void later(Micros d) { sm.backend.clock += d; }
  // A wrong password checked for `uid`: what the turn said, and the refusal
  // done when the check was made.
  GuessTurn wrong(unsigned uid, std::string_view typed = "guess") {
    GuessTurn t = startGuess(sm.m, uid);
    if (!t.locked) guessWrong(sm.m, guesser(uid), t, typed);
    return t;
  }
  Guesser guesser(unsigned uid) {
    Guesser g;
    g.uid = uid;
    g.terminal = "/dev/pts/7";
    g.wait = [this](Micros d) { pauses.push_back(d); };
    return g;
  }
  int64_t denyRecords() const {
    return fs::exists(sm.drive.path / "KELVOR/DENY.LOG")
               ? static_cast<int64_t>(sm.drive.read("KELVOR/DENY.LOG").size()) / kDenyRecordLength
               : 0;
  }
  const Micros start = fromDateTime(2027, 3, 15, 10, 0, 0);
  test::SimMachine sm;
  std::vector<Micros> pauses;
};

// Three wrong in a row, each after a pause; then nothing is checked, not
// even the right password, for 30 seconds from the third.
TEST_F(Guesses, ThreeInARowLockTheCallerForThirtySeconds) {
  for (int n = 1; n <= 3; ++n) {
    GuessTurn t = wrong(1000);
    EXPECT_FALSE(t.locked);
    EXPECT_EQ(t.attempt, n);
    later(kSecond);
  }
  EXPECT_EQ(pauses, std::vector<Micros>(3, kRefusalPause));
  EXPECT_EQ(denyRecords(), 3);
  GuessTurn locked = startGuess(sm.m, 1000);
  EXPECT_TRUE(locked.locked);
  EXPECT_EQ(locked.secondsLeft, 29);  // the third came a second ago
  later(28 * kSecond + kSecond / 2);
  EXPECT_EQ(startGuess(sm.m, 1000).secondsLeft, 1);
  later(kSecond / 2);
  GuessTurn open = startGuess(sm.m, 1000);
  EXPECT_FALSE(open.locked);
  EXPECT_EQ(open.attempt, 1);   // three more
  EXPECT_EQ(denyRecords(), 3);  // a refusal without a check is no DENY.LOG record
}

// A success gives the count back, also the lock its own third attempt set;
// each caller has a count of their own, and a terminal's logins another.
TEST_F(Guesses, ASuccessResetsAndCallersAreApart) {
  wrong(1000);
  wrong(1000);
  GuessTurn third = startGuess(sm.m, 1000);
  EXPECT_EQ(third.attempt, 3);
  EXPECT_TRUE(startGuess(sm.m, 1000).locked);
  guessRight(sm.m, 1000);  // the third was right
  EXPECT_EQ(startGuess(sm.m, 1000).attempt, 1);
  guessRight(sm.m, 1000);

  wrong(1000);
  wrong(1000);
  EXPECT_EQ(startGuess(sm.m, 1001).attempt, 1);
  guessRight(sm.m, 1001);
  EXPECT_EQ(wrong(1000).attempt, 3);
  EXPECT_TRUE(startGuess(sm.m, 1000).locked);
  EXPECT_EQ(startGuess(sm.m, 1001).attempt, 1);
  EXPECT_EQ(loginState(sm.m, "/dev/pts/7").refusals, 0);
  EXPECT_EQ(loginState(sm.m, "").darkSeconds, 0);

  // Refusals older than five minutes are forgotten, as a terminal's are.
  later(40 * kSecond);
  wrong(1002);
  wrong(1002);
  later(5 * 60 * kSecond + kSecond);
  EXPECT_EQ(startGuess(sm.m, 1002).attempt, 1);
}

// Each refusal: a DENY.LOG record of one star per typed key, the AUTHPRIV
// line with the caller's attempts in a row and user ID, then the pause; keys
// typed during it are dropped. Without a wait of its own the pause is the
// machine's.
TEST_F(Guesses, ARefusalIsLoggedSentAndSlowed) {
  test::TempDir dir;
  test::DatagramListener log{dir.path / "log"};
  ASSERT_TRUE(log.bound);
  Guesser g = guesser(1000);
  g.syslog.send = true;
  g.syslog.socket = log.path.string();
  g.wait = nullptr;
  for (int n = 1; n <= 3; ++n) {
    GuessTurn t = startGuess(sm.m, 1000);
    sm.m.pushKey('x');
    Micros before = sm.backend.clock;
    guessWrong(sm.m, g, t, "secret");
    EXPECT_EQ(sm.backend.clock - before, kRefusalPause);
    EXPECT_FALSE(sm.m.keyWaiting());
  }
  std::string deny = sm.drive.read("KELVOR/DENY.LOG");
  ASSERT_EQ(deny.size(), 3u * kDenyRecordLength);
  EXPECT_EQ(deny.substr(0, kDenyRecordLength), "******  10:00:00  03-15-2027");
  EXPECT_EQ(deny.find("secret"), std::string::npos);
  std::vector<std::string> lines = log.take();
  ASSERT_EQ(lines.size(), 3u);
  const std::string drive = " drive=\"" + sm.drive.path.string() + "\"";
  for (int n = 1; n <= 3; ++n) {
    const std::string& l = lines[static_cast<size_t>(n - 1)];
    EXPECT_EQ(l.substr(0, 4), n < 3 ? "<85>" : "<84>");
    EXPECT_EQ(l.substr(l.find("]: ") + 3),
              "event=refused session=- terminal=\"/dev/pts/7\" attempts=" + std::to_string(n) + " uid=1000" + drive);
  }
}

// Processes of one caller guessing at once are counted one after another:
// of sixteen started together three are checked, the rest refused unchecked.
TEST_F(Guesses, ParallelGuessesAreCountedOneAfterAnother) {
  constexpr int kProcesses = 16, kRounds = 4;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    const Micros at = start + round * 60 * kSecond;  // each round after the last one's lock
    int gate[2];
    ASSERT_EQ(::pipe(gate), 0);
    std::vector<pid_t> pids;
    for (int p = 0; p < kProcesses; ++p) {
      pid_t pid = ::fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        ::close(gate[1]);
        char c;
        while (::read(gate[0], &c, 1) < 0) {
        }
        int code = 99;
        try {
          SimBackend b;
          b.clock = at;
          Machine m(b);
          m.drives.roots['C' - 'A'] = sm.drive.path;
          GuessTurn t = startGuess(m, 1000);
          if (!t.locked) guessWrong(m, Guesser{1000, "", {}, kRefusalPause, [](Micros) {}}, t, "x");
          code = t.locked ? 0 : t.attempt;
        } catch (...) {
        }
        ::_exit(code);
      }
      pids.push_back(pid);
    }
    ::close(gate[0]);
    ::close(gate[1]);  // all go
    std::map<int, int> outcomes;
    for (pid_t pid : pids) {
      int status = 0;
      ASSERT_EQ(::waitpid(pid, &status, 0), pid);
      ASSERT_TRUE(WIFEXITED(status));
      ++outcomes[WEXITSTATUS(status)];
    }
    EXPECT_EQ(outcomes, (std::map<int, int>{{0, kProcesses - 3}, {1, 1}, {2, 1}, {3, 1}}));
    EXPECT_EQ(denyRecords(), 3 * (round + 1));
  }
}

TEST(RefusalPause, OnlyShortenedAndNeverForAnOutsider) {
  struct Case {
    std::map<std::string, std::string> env;
    bool borrowed;
    Micros want;
  };
  const Case cases[] = {
      {{}, false, kRefusalPause},
      {{{"KELVOR_REFUSAL_PAUSE", "0"}}, false, 0},
      {{{"KELVOR_REFUSAL_PAUSE", "250"}}, false, 250 * 1000},
      {{{"KELVOR_REFUSAL_PAUSE", "60000"}}, false, kRefusalPause},
      {{{"KELVOR_REFUSAL_PAUSE", "-1"}}, false, kRefusalPause},
      {{{"KELVOR_REFUSAL_PAUSE", "1s"}}, false, kRefusalPause},
      {{{"KELVOR_REFUSAL_PAUSE", ""}}, false, kRefusalPause},
      {{{"KELVOR_REFUSAL_PAUSE", "0"}}, true, kRefusalPause},
  };
  for (const Case& c : cases) {
    std::string v = c.env.empty() ? "(none)" : c.env.begin()->second;
    EXPECT_EQ(refusalPause(c.env, c.borrowed), c.want) << v << (c.borrowed ? " borrowed" : "");
  }
}

}  // namespace
}  // namespace kelvor
