// A child that waits for a key leaves Kelvor asleep too: woken by its
// output, a key, the idle exit's end or now and then a look at the pty.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "executor/executor.h"
#include "support/test_support.h"

namespace kelvor {
namespace {

struct ChildRun {
  ChildRun() {
    executorStartUp(s.m, e);
    s.drive.write("WAIT.EXE", "#!/bin/sh\nread line\necho \"got $line\"\n");
    chmod((s.drive.path / "WAIT.EXE").c_str(), 0755);
  }
  // Once the child is quiet: a scripted wait of `span`, then Enter if it is still waiting.
  void waitThenEnter(Micros span) {
    s.backend.script = [this, span, step = 0](Machine& m) mutable {
      if (step++ == 0) {
        s.backend.target = s.backend.clock + span;
        waitsBefore = s.backend.waits;
        return;
      }
      if (waitsAfter < 0) waitsAfter = s.backend.waits;
      if (step > 50) throw std::runtime_error("the child is stuck");
      m.pushKey(key::Enter);
    };
  }
  int run() { return runSwapped(s.m, e, std::string("C:\\WAIT.EXE") + '\0', commandTailOf("")); }
  test::SimMachine s;
  Executor e;
  int64_t waitsBefore = -1, waitsAfter = -1;
};

TEST(ChildWaits, FewWaitsWhileTheChildWaitsForAKey) {
  struct Case {
    const char* what;
    int reservedRows, idleTicks;
    int status;
    Micros lasts;
    int64_t most;  // waits, against a tick's 18 a second
  };
  const Case cases[] = {
      {"the whole screen", 0, 0, execstatus::Ran, 60 * kSecond, 5},
      {"a reserved row", 1, 0, execstatus::Ran, 60 * kSecond, 70},    // a look at the pty about once a second
      {"an idle exit", 0, 182, execstatus::IdleExit, 9'900'000, 15},  // 181 ticks after the first
  };
  for (const Case& c : cases) {
    ChildRun r;
    setReservedLines(r.e, c.reservedRows);
    setIdleExit(r.e, c.idleTicks);
    r.waitThenEnter(60 * kSecond);
    Micros start = r.s.backend.clock;
    EXPECT_EQ(r.run(), c.status) << c.what;
    EXPECT_GE(r.s.backend.clock - start, c.lasts) << c.what;
    if (r.waitsAfter < 0) r.waitsAfter = r.s.backend.waits;  // it ended before the wait did
    ASSERT_GE(r.waitsBefore, 0) << c.what;
    EXPECT_LE(r.waitsAfter - r.waitsBefore, c.most) << c.what;
    if (c.idleTicks > 0) {
      EXPECT_EQ(r.s.row(2).substr(0, 8), "got exit") << c.what;
    }
  }
}

}  // namespace
}  // namespace kelvor
