/*
 * Keeps a time of day in a ClockState and draws it into video memory from the user tick. setClock
 * reads the machine's time once and hooks the tick; from then on tickStep counts by itself.
 * Stopping puts the saved tick vector back.
 */
#include "console/clock.h"

#include <cstdio>

namespace kelvor {

std::string clockText(int hours, int minutes, int seconds) {
  // Hours 0 and 12 both show as 12, and 13 shows as 1.
  int h12 = hours % 12 == 0 ? 12 : hours % 12;
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d%s", h12, minutes, seconds, hours < 12 ? "am" : "pm");
  return buf;
}

namespace {
void tickStep(Machine& m, ClockState& c) {
  if (--c.countdown != 0) return;
  if (++c.seconds == 60) {
    c.seconds = 0;
    if (++c.minutes == 60) {
      c.minutes = 0;
      if (++c.hours == 24) c.hours = 0;
    }
  }
  std::string text = clockText(c.hours, c.minutes, c.seconds);
  int page = c.offset / (kRows * kCols);
  int cell = c.offset % (kRows * kCols);
  // Text that would run past the page's last cell is cut, not carried into the next page.
  for (size_t i = 0; i < text.size() && cell + static_cast<int>(i) < kRows * kCols; ++i)
    m.video.pages[page][cell + i] = Cell{static_cast<uint8_t>(text[i]), c.attr};
  c.countdown = 18;
}
}  // namespace

void setClock(Machine& m, ClockState& c, int row, int col, int attr, int page, int mode) {
  if (mode == 0) {
    if (c.installed) {
      m.userTick = c.savedVector;
      c.savedVector = nullptr;
      c.installed = false;
    }
    return;
  }
  if (mode != 1) return;
  c.offset = ((page & 3) * kRows + (row - 1)) * kCols + (col - 1);
  // Page 1, row 2, column 3 gives 2082, which tickStep splits into page 1, cell 82.
  c.offset = std::max(0, std::min(c.offset, kPages * kRows * kCols - 1));
  c.attr = static_cast<uint8_t>(attr);
  DateTime now = m.dateTime();
  c.hours = now.hour;
  c.minutes = now.minute;
  c.seconds = now.second;
  c.countdown = 1;
  tickStep(m, c);
  // Moving a running clock must not save again: the saved vector would become the clock's own. The
  // hook refers to m and c, so both must outlive it.
  if (!c.installed) {
    c.savedVector = m.userTick;
    // The seconds move on every 18th tick, not on every tick.
    m.userTick = TickVector{[&m, &c] { tickStep(m, c); }, [&m, &c] { return m.lastTick() + c.countdown; }};
    c.installed = true;
  }
}

}  // namespace kelvor
