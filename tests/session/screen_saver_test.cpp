#include <gtest/gtest.h>

#include <stdexcept>

#include "session/screen_saver.h"

namespace kelvor {
namespace {

// A machine whose clock jumps to each deadline and that counts how often
// the program went to sleep; one key arrives at a set moment.
class CountingBackend : public Backend {
 public:
  Micros clock = fromDateTime(1991, 3, 14, 14, 32, 0);
  Micros keyAt = kNever;
  int64_t waits = 0;
  Micros now() override { return clock; }
  void wait(Machine& m, Micros deadline, bool) override {
    ++waits;
    if (keyAt <= deadline) {
      clock = std::max(clock, keyAt);
      keyAt = kNever;
      m.pushKey(key::F1);
      return;
    }
    if (deadline == kNever) throw std::runtime_error("waits for ever");
    clock = deadline;
  }
  void present(const Machine&) override {}
  void bell() override {}
  void playTone(int, Micros) override {}
};

std::string rowText(const Machine& m, int row) {
  std::string s;
  for (int c = 27; c < 54; ++c) s += static_cast<char>(m.video.at(0, row - 1, c).ch);
  return s;
}

TEST(ScreenSaver, MovesOnceASecondWithoutBusyWaitingAndEndsOnAKey) {
  CountingBackend b;
  Machine m(b);
  Kelvor k(m);
  Micros start = b.now();
  b.keyAt = start + 2'500'000;
  runScreenSaver(k);
  // Drawn at 0 s, 1 s and 2 s: the title is on row 4, the rows above are dark.
  EXPECT_EQ(rowText(m, 4), "   KELVOR SCREEN SAVER.    ");
  EXPECT_EQ(rowText(m, 5), "PRESS ANY KEY TO CONTINUE  ");
  for (int r : {1, 2, 3}) EXPECT_EQ(rowText(m, r), std::string(27, ' ')) << r;
  EXPECT_EQ(b.now(), start + 2'500'000);
  EXPECT_TRUE(m.keys.empty());  // the key is taken and not used
  // 5000 polls a second would be 12,500 wakeups; the ticks and the moves are about 50.
  EXPECT_LT(b.waits, 60);
}

}  // namespace
}  // namespace kelvor
