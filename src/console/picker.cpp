/*
 * Draws a list and runs a highlight bar over it until a key settles the outcome. Each pass of the
 * main loop paints the bar, waits for a key, repaints that entry as normal and then acts on the
 * key. Drawing goes through the one cursor in Machine::video, so it is placed before each entry.
 */
#include "console/picker.h"

#include <algorithm>
#include <optional>

#include "console/screen.h"
#include "system/services.h"

namespace kelvor {

namespace {

constexpr size_t kMaxLetters = 25;

// Writes one character and steps right, as the BIOS write-with-attribute loop
// does. Rows below the screen (a list longer than 25) are not drawn.
void putCell(Machine& m, int page, char ch, uint8_t attr) {
  if (m.video.row >= 0 && m.video.row < kRows) writeCharAttr(m.video, page, static_cast<uint8_t>(ch), attr);
  ++m.video.col;
}

void placeCursor(Machine& m, int row, int col) {
  m.video.row = row;
  m.video.col = col;
}

// Only the last digit counts: at minute 58 with 3 ahead, 61 % 10 gives 1, reached at minute 1 of
// the next hour.
int minuteDigit(Machine& m, int ahead) { return (m.dateTime().minute + ahead) % 10; }

// The next key, or nothing when the minute digit reaches `giveUpAt` first.
std::optional<KeyCode> keyBefore(Machine& m, int giveUpAt) {
  for (;;) {
    // Keys come before the clock, so one already waiting is taken even when the digit has been
    // reached.
    if (m.keyWaiting()) return m.takeKey();
    if (m.dateTime().minute % 10 == giveUpAt) return std::nullopt;
    m.idle(m.nextMinute());
  }
}

}  // namespace

int pickFromList(Machine& m, const std::vector<std::string>& entries, int row, int col, uint8_t normalAttr,
                 uint8_t letterAttr, uint8_t barAttr, const PickOptions& options) {
  const int page = options.page;
  int count = static_cast<int>(entries.size());
  // Same answer as Esc; std::clamp below also needs a count of at least 1.
  if (count == 0) return 0;
  // A bare foreground colour becomes black text on that colour.
  uint8_t bar = barAttr < 16 ? static_cast<uint8_t>((barAttr & 7) << 4) : barAttr;

  std::vector<uint8_t> letters;
  bool letterMode = false;
  if (letterAttr != 0 && entries.size() <= kMaxLetters) {
    letterMode = true;
    for (const std::string& e : entries) {
      // One empty entry turns letter choice off for the whole list.
      if (e.empty()) {
        letterMode = false;
        break;
      }
      // Setting bit 0x20 folds case: 'A' (0x41) becomes 'a' (0x61), while '1' (0x31) stays as it
      // is.
      letters.push_back(static_cast<uint8_t>(e[0]) | 0x20);
    }
  }

  auto drawNormal = [&](int i) {
    placeCursor(m, row + i, col);
    const std::string& e = entries[i];
    for (size_t k = 0; k < e.size(); ++k) putCell(m, page, e[k], letterMode && k == 0 ? letterAttr : normalAttr);
  };
  auto drawBar = [&](int i) {
    placeCursor(m, row + i, col);
    for (char ch : entries[i]) putCell(m, page, ch, bar);
  };

  for (int i = 0; i < count; ++i) drawNormal(i);

  int current = std::clamp(options.start, 1, count) - 1;
  int result = 0;
  int last = count - 1;
  // No wrap-around: a move past either end only beeps.
  auto moveTo = [&](bool blocked, int to) {
    // When blocked, `to` may be -1 or count, so it must not be stored.
    if (blocked) {
      m.beep();
    } else {
      current = to;
    }
  };
  for (;;) {
    drawBar(current);
    // Tested after the bar is drawn, so the chosen entry stays highlighted on return.
    if (result != 0) return result;
    if (page == 0) followCursor(m, row + current + 1, col + 1);
    KeyCode k = 0;
    if (options.idleMinutes > 0) {
      // The limit is worked out afresh after each key, even one that only beeps.
      std::optional<KeyCode> got = keyBefore(m, minuteDigit(m, options.idleMinutes));
      if (!got) return kPickIdle;
      k = *got;
    } else {
      k = waitKey(m);
    }
    drawNormal(current);
    switch (k) {
      case key::Esc: return 0;
      case key::Up: moveTo(current == 0, current - 1); break;
      case key::Down: moveTo(current == last, current + 1); break;
      case key::Home: moveTo(current == 0, 0); break;
      case key::End: moveTo(current == last, last); break;
      case key::Enter: result = current + 1; break;
      default: {
        if (!letterMode) {
          m.beep();
          break;
        }
        uint8_t wanted = static_cast<uint8_t>(k & 0xFF) | 0x20;
        int found = -1;
        // Among entries with the same first letter the topmost wins.
        for (int i = 0; i < count && found < 0; ++i)
          if (letters[i] == wanted) found = i;
        if (found < 0) {
          m.beep();
        } else {
          current = found;
          result = found + 1;
        }
        break;
      }
    }
  }
}

}  // namespace kelvor
