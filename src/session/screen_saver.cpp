#include "session/screen_saver.h"

#include <algorithm>
#include <string>

#include "console/screen.h"

namespace kelvor {

namespace {
// The message moves after 5000 keyboard polls. The machine that speed was
// chosen on took about 200 microseconds a poll; we wait for a key until the
// move is due instead and count the polls that the time waited stands for.
constexpr int kPollsPerMove = 5000;
constexpr Micros kPollTime = 200;
constexpr int kColumn = 28;
const std::string kBlanks(27, ' ');
}  // namespace

void runScreenSaver(Kelvor& k) {
  Machine& m = k.m;
  int messageRow = 2;
  setActivity(k, "saver");
  setColours(m.video, 15, 0);
  clearScreen(m.video);
  for (;;) {
    int64_t pollCount = 0;
    printLineAt(m, messageRow - 1, kColumn, kBlanks);
    printLineAt(m, messageRow, kColumn, "   KELVOR SCREEN SAVER.  ");
    printLineAt(m, messageRow + 1, kColumn, "PRESS ANY KEY TO CONTINUE");
    ++messageRow;
    Micros drawn = m.now();
    Micros moveDue = drawn + kPollsPerMove * kPollTime;
    for (;;) {
      bool keyRead = m.keyWaiting();
      if (keyRead) m.takeKey();
      pollCount = std::max(pollCount + 1, (m.now() - drawn) / kPollTime);
      // As on the old machine, a key read on the very poll of a move is lost.
      if (pollCount >= kPollsPerMove) break;
      // The step that would show the message on row 22 wipes it at once, and
      // one dark step follows: no print ever reaches row 25.
      if (messageRow == 23) {
        for (int r = 22; r <= 24; ++r) printAt(m, r, kColumn, kBlanks);
        messageRow = 2;
      }
      if (keyRead) return;
      while (!m.keyWaiting() && m.now() < moveDue) m.idle(moveDue);
    }
  }
}

}  // namespace kelvor
