// How the simulated machine waits for a child: real time until the child is
// quiet, virtual time after that (a pipe stands for the pty here).
#include <gtest/gtest.h>
#include <unistd.h>

#include "support/test_support.h"

namespace kelvor {
namespace {

struct SimChildWaitTest : ::testing::Test {
  SimChildWaitTest() {
    if (pipe(fds) != 0) throw std::runtime_error("pipe");
    s.backend.clock = 100 * kSecond;
  }
  ~SimChildWaitTest() override {
    close(fds[0]);
    close(fds[1]);
  }
  bool wait(Micros deadline) { return s.backend.waitChild(s.m, fds[0], deadline, true); }
  int fds[2];
  test::SimMachine s;
};

TEST_F(SimChildWaitTest, OutputIsReadyAtOnceAndCostsItsRealTime) {
  ASSERT_EQ(write(fds[1], "x", 1), 1);
  EXPECT_TRUE(wait(kNever - 1));
  EXPECT_LT(s.backend.clock - 100 * kSecond, SimBackend::kQuiet);
}

TEST_F(SimChildWaitTest, AQuietChildLetsVirtualTimeRun) {
  s.backend.target = s.backend.clock + 3600 * kSecond;  // a scripted wait
  EXPECT_FALSE(wait(s.backend.clock + kSecond));        // a real tenth of a second: quiet now
  EXPECT_EQ(s.backend.clock, 101 * kSecond);
  for (int i = 2; i < 1000; ++i) EXPECT_FALSE(wait(100 * kSecond + i * kSecond));  // no real waiting any more
  EXPECT_EQ(s.backend.clock, 1099 * kSecond);
  ASSERT_EQ(write(fds[1], "x", 1), 1);
  EXPECT_TRUE(wait(s.backend.clock + kSecond));  // output ends the quiet
}

TEST_F(SimChildWaitTest, QuietWithNoWaitGivesTheScriptItsTurn) {
  int turns = 0;
  s.backend.script = [&](Machine&) { ++turns; };
  EXPECT_FALSE(wait(s.backend.clock + kSecond));  // becomes quiet
  EXPECT_EQ(turns, 0);
  EXPECT_FALSE(wait(s.backend.clock + kSecond));
  EXPECT_EQ(turns, 1);
  EXPECT_FALSE(wait(s.backend.clock + kSecond));  // the child gets real time again first
  EXPECT_EQ(turns, 1);
}

TEST_F(SimChildWaitTest, AChildQuietForAnHourWithNoScriptHasStalled) {
  EXPECT_THROW(
      {
        for (int i = 0; i < 10000; ++i) wait(s.backend.clock + kSecond);
      },
      SimStalled);
}

}  // namespace
}  // namespace kelvor
