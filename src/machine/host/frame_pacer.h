// When the next frame may go to the terminal: at most about 60 a second, and
// each cell a frame sent delays the next one a little more, so a screen that
// changes whole many times a second (the lockout alarm) does not flood a slow
// line or a terminal that repaints every cell of a clear. A flood (a whole
// screen of one colour that the terminal cannot erase to, so every cell is
// sent) follows another only after a while: the eye sees a flashing screen
// either way, the line carries a hundredth of the bytes.
#pragma once
#include <algorithm>
#include <cstdint>

namespace kelvor {

struct FramePacer {
  static constexpr int64_t kFrame = 16'667;  // microseconds
  static constexpr int64_t kCellCost = 20;
  static constexpr int64_t kFloodGap = 1'200'000;
  int64_t lastFrame = -kFrame;
  int64_t gap = kFrame;
  int64_t lastFlood = -kFloodGap;

  bool due(int64_t now, bool flood = false) const { return now >= nextDue(flood); }
  int64_t nextDue(bool flood = false) const {
    return flood ? std::max(lastFrame + gap, lastFlood + kFloodGap) : lastFrame + gap;
  }
  void drawn(int64_t now, int cellsSent, bool flood = false) {
    lastFrame = now;
    gap = kFrame + cellsSent * kCellCost;
    if (flood) lastFlood = now;
  }
  // The next frame may go at once (after a resize).
  void reset(int64_t now) {
    lastFrame = now - kFrame;
    gap = kFrame;
  }
};

}  // namespace kelvor
