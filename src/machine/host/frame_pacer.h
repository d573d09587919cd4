// When the next frame may go to the terminal: at most about 60 a second, and
// each cell a frame sent delays the next one a little more, so a screen that
// changes whole many times a second (the lockout alarm) does not flood a slow
// line or a terminal that repaints every cell of a clear.
#pragma once
#include <cstdint>

namespace kelvor {

struct FramePacer {
  static constexpr int64_t kFrame = 16'667;  // microseconds
  static constexpr int64_t kCellCost = 20;
  int64_t lastFrame = -kFrame;
  int64_t gap = kFrame;

  bool due(int64_t now) const { return now - lastFrame >= gap; }
  int64_t nextDue() const { return lastFrame + gap; }
  void drawn(int64_t now, int cellsSent) {
    lastFrame = now;
    gap = kFrame + cellsSent * kCellCost;
  }
  // The next frame may go at once (after a resize).
  void reset(int64_t now) {
    lastFrame = now - kFrame;
    gap = kFrame;
  }
};

}  // namespace kelvor
