// A waiting program sleeps until something is due, and the screens come out
// cell for cell as if it had woken on every timer tick.
#include <gtest/gtest.h>

#include <csignal>
#include <functional>

#include "app/run.h"
#include "scenario/scenario_text.h"
#include "session/main_screen.h"
#include "session/password.h"
#include "support/no_tools.h"
#include "support/test_support.h"
#include "system/files.h"
#include "system/services.h"

namespace kelvor {
namespace {

const Micros kStart = fromDateTime(1990, 1, 5, 9, 31, 10) + 370'000;

// A simulated machine that keeps what the screen showed from each time the
// program went to sleep on: what a user would have seen, and when.
struct Shown {
  Micros at;
  Page page;
  int row, col;
};

class WatchedBackend : public SimBackend {
 public:
  std::vector<Shown> shown;
  void wait(Machine& m, Micros deadline, bool wantKeys) override {
    const Video& v = m.video;
    if (shown.empty() || shown.back().page != v.pages[0] || shown.back().row != v.row || shown.back().col != v.col)
      shown.push_back(Shown{clock, v.pages[0], v.row, v.col});
    SimBackend::wait(m, deadline, wantKeys);
  }
};

struct WatchedMachine {
  WatchedMachine() { m.drives.roots['C' - 'A'] = drive.path; }
  test::TempDir drive;
  WatchedBackend backend;
  Machine m{backend};
};

// The first difference between two screen histories, if any.
std::string firstDifference(const std::vector<Shown>& a, const std::vector<Shown>& b) {
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    if (a[i].at != b[i].at)
      return "change " + std::to_string(i) + " at " + std::to_string(a[i].at - kStart) + " us, not " +
             std::to_string(b[i].at - kStart);
    if (a[i].page != b[i].page || a[i].row != b[i].row || a[i].col != b[i].col)
      return "change " + std::to_string(i) + " differs";
  }
  if (a.size() != b.size()) return std::to_string(a.size()) + " changes, not " + std::to_string(b.size());
  return "";
}

// The script's part in one run: the first time the program waits, `begin`
// runs (keys to type, say); then virtual time runs for `span`, in one
// scripted wait or by one tick at each wait, and the run is ended by a
// signal. The waits counted are those of the span.
struct Span {
  Micros span = 0;
  bool tickByTick = false;
  std::function<void(Machine&)> begin;
  int64_t waits = -1;
};

void script(WatchedMachine& wm, Span& s) {
  SimBackend& b = wm.backend;
  b.script = [&b, &s, end = kNever, counted = int64_t{0}](Machine& m) mutable {
    if (end == kNever) {
      if (s.begin) s.begin(m);
      end = b.clock + s.span;
      counted = b.waits;
    }
    if (b.clock >= end) {
      s.waits = b.waits - counted;
      m.pendingSignal = SIGTERM;
    } else if (s.tickByTick) {  // as far as the next tick, or the program's deadline if sooner
      b.target = std::min(end, tickStart(tickIndex(b.clock) + 1));
    } else {
      b.target = end;
    }
  };
}

// The main screen alone, for a span of virtual time.
// The moment it left the screen by itself (the idle logoff), or kNever.
Micros mainScreen(WatchedMachine& wm, Span& s, int securityMode) {
  Kelvor k(wm.m);
  k.config.securityMode = securityMode;
  k.session = Session{"Mary Jones", "5", "SECRET", "09:31:10", "01-05-1990"};
  struct : test::NoTools {
    void writeSessionRecord(Kelvor&) override {}
  } tools;
  wm.backend.clock = kStart;
  script(wm, s);
  try {
    showMainScreen(k, tools);
  } catch (const Terminated&) {
    return kNever;
  }
  return wm.backend.clock;
}

TEST(Waits, TheMainScreenWakesOnceASecondForItsClock) {
  struct Case {
    int securityMode;  // 2 also watches the minute for the idle logoff
    Micros span;
    int64_t fewest, most;  // waits; 0: not counted
    bool logsOff;
  };
  const Case cases[] = {
      {0, 60 * kSecond, 55, 65, false},  // 1092 ticks
      {2, 60 * kSecond, 55, 66, false},  // and the turn of the minute
      {2, 200 * kSecond, 0, 0, true},    // the idle logoff comes at 09:34
  };
  for (const Case& c : cases) {
    WatchedMachine asleep, awake;
    Span slept{c.span, false, {}}, woken{c.span, true, {}};
    Micros left = mainScreen(asleep, slept, c.securityMode);
    EXPECT_EQ(left, mainScreen(awake, woken, c.securityMode)) << c.securityMode;
    EXPECT_EQ(left != kNever, c.logsOff) << c.securityMode;
    EXPECT_EQ(firstDifference(asleep.backend.shown, awake.backend.shown), "") << c.securityMode;
    EXPECT_GT(asleep.backend.shown.size(), 50u);
    EXPECT_EQ(asleep.m.lastTick(), awake.m.lastTick());
    if (c.fewest > 0) {
      EXPECT_GE(slept.waits, c.fewest) << c.securityMode;
      EXPECT_LE(slept.waits, c.most) << c.securityMode;
      EXPECT_GT(woken.waits, 1000) << c.securityMode;
    }
  }
}

// The whole program in mode 2, for a span of virtual time after it first waits.
struct WholeRun {
  WholeRun() {
    std::vector<std::pair<std::string, std::string>> items = defaultConfigItems();
    items[0].second = "2";
    sm.drive.write("KELVOR/KELVOR.CNF", configFileText(items));
    sm.drive.write("KELVOR/DATES.LOG", "01-05-1990\r\n01-05-1990\r\n");
    sm.drive.write("KELVOR/USER.LOG",
                   scramblePassword("SECRET  ") + "5" + field("Mary Jones", 25) + std::string(10, ' '));
    sm.backend.clock = kStart;
  }
  RunResult run(Span& s) {
    script(sm, s);
    return runKelvor(sm.m);
  }
  WatchedMachine sm;
};

TEST(Waits, ThePasswordScreenSleepsUntilTheMinuteItWatches) {
  struct Case {
    const char* what;
    Micros span;
    const char* typed;
    int64_t most;  // waits; -1: not counted
  };
  const Case cases[] = {
      {"before the saver", 3 * 60 * kSecond, "", 8},          // not 3278 ticks
      {"the saver's first steps", 5 * 60 * kSecond, "", -1},  // it starts at 09:36
      {"a password half typed", 4 * 60 * kSecond + 30 * kSecond, "SEC", 10},
      {"in a session", 2 * 60 * kSecond, "SECRET\r", 130},
  };
  for (const Case& c : cases) {
    WholeRun asleep, awake;
    auto type = [&c](Machine& m) {
      for (const char* p = c.typed; *p; ++p) m.pushKey(static_cast<KeyCode>(*p));
    };
    Span slept{c.span, false, type}, woken{c.span, true, type};
    EXPECT_EQ(asleep.run(slept).exitCode, 128 + SIGTERM) << c.what;
    EXPECT_EQ(awake.run(woken).exitCode, 128 + SIGTERM) << c.what;
    EXPECT_EQ(firstDifference(asleep.sm.backend.shown, awake.sm.backend.shown), "") << c.what;
    EXPECT_EQ(asleep.sm.drive.read("KELVOR/UNHU.LOG"), awake.sm.drive.read("KELVOR/UNHU.LOG")) << c.what;
    if (c.most >= 0) {
      EXPECT_LE(slept.waits, c.most) << c.what;
    } else {  // the saver comes on the first tick of its minute
      Micros minute = fromDateTime(1990, 1, 5, 9, 36, 0);
      ASSERT_GT(asleep.sm.backend.shown.size(), 1u);
      EXPECT_EQ(asleep.sm.backend.shown[1].at, tickStart(tickIndex(minute - 1) + 1));
    }
  }
}

// A counted wait ends on its last tick, asleep in between.
TEST(Waits, TicksAndSecondsWaitedEndOnTime) {
  test::SimMachine sm;
  sm.backend.clock = kStart;
  sm.m.runDueTicks();
  int64_t first = tickIndex(kStart);
  waitTicks(sm.m, 200);
  EXPECT_EQ(sm.backend.clock, tickStart(first + 200));
  EXPECT_LE(sm.backend.waits, 2);
  sm.backend.waits = 0;
  Micros before = sm.backend.clock;
  waitSeconds(sm.m, 30);
  EXPECT_EQ(sm.backend.clock, before + 30 * kSecond);
  EXPECT_LE(sm.backend.waits, 2);
}

// Tones end on time with nothing hooked to the tick: the wait wakes for each.
TEST(Waits, TonesPlayOnWithNothingOnTheTick) {
  test::SimMachine sm;
  sm.backend.clock = kStart;
  constexpr int kTones = static_cast<int>(Speaker::kCapacity) + 3;
  for (int i = 0; i < kTones; ++i) sm.m.queueTone(440 + i, 2);
  ASSERT_EQ(sm.m.speaker.queue.size(), Speaker::kCapacity);
  while (!sm.m.speaker.queue.empty()) sm.m.idle(kNever, false);
  EXPECT_EQ(sm.backend.played.size(), static_cast<size_t>(kTones));
  EXPECT_EQ(sm.backend.played.back().hz, 440 + kTones - 1);
  Micros tone = static_cast<Micros>(2 * 1e6 / kTickHz);
  EXPECT_GE(sm.backend.clock, kStart + kTones * tone);
  EXPECT_LE(sm.backend.waits, kTones + 5);
}

}  // namespace
}  // namespace kelvor
