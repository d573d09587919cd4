// The running clock: the time of day drawn into video memory on the timer tick.
#pragma once
#include <cstdint>
#include <functional>
#include "machine/machine.h"

namespace kelvor {

struct ClockState {
  int hours = 0, minutes = 0, seconds = 0;
  int countdown = 0;
  int offset = 0;  // cell index in page 0..3 memory: page * 2000 + (row - 1) * 80 + (col - 1)
  uint8_t attr = 7;
  bool installed = false;
  TickVector savedVector;
};

// mode 1 starts or moves and re-synchronises the clock, mode 0 stops it, others do nothing.
void setClock(Machine& m, ClockState& c, int row, int col, int attr, int page, int mode);
// The ten characters shown for a time: 09:41:07am.
std::string clockText(int hours, int minutes, int seconds);

}  // namespace kelvor
