/*
 * Draws the calculator's box and runs its key loop. The frame and the key face are drawn once;
 * after that the loop redraws only the display line, waits for a key, translates it with calcKeyOf
 * and replaces the state with what pressKey answers. The arithmetic stays in the engine, and the
 * state lives only in the loop until Esc returns it.
 */
#include "companions/calc/calc_screen.h"

#include "console/screen.h"
#include "session/companion_config.h"
#include "system/services.h"

namespace kelvor::calc {

namespace {

constexpr int kDisplayRow = kCalcTop + 2, kDisplayLeft = kCalcLeft + 3, kDisplayWidth = 22;

const char* const kFace[] = {
    "    7    8    9    /    C", "    4    5    6    *   CE", "    1    2    3    -    %",  "    0    .   +/-   +    =",
    "    MC   MR   M+   M-",     "  F1-F4 memory  F9 +/-",    "  Del CE  C clear  Esc end",
};

void put(Machine& m, int row, int col, std::string_view text, uint8_t attr) {
  for (size_t i = 0; i < text.size() && col + static_cast<int>(i) <= kCols; ++i)
    m.video.at(0, row - 1, col - 1 + static_cast<int>(i)) = Cell{static_cast<uint8_t>(text[i]), attr};
}

// The frame's shade band would lie over cells whose look is not known here:
// they keep what they were, so the terminal is not sent them.
void drawFrame(Machine& m, const CalcLook& look) {
  // This has to be a copy taken before drawBox, since the cells outside the box are put back from
  // it afterwards.
  Page before = m.video.pages[0];
  drawBox(m, kCalcTop, kCalcLeft, kCalcBottom, kCalcRight, 4, look.box, 7);
  for (int r = 1; r <= kRows; ++r)
    for (int c = 1; c <= kCols; ++c)
      if (r < kCalcTop || r > kCalcBottom || c < kCalcLeft || c > kCalcRight)
        m.video.at(0, r - 1, c - 1) = before[(r - 1) * kCols + c - 1];
  put(m, kCalcTop, kCalcLeft + 8, " Calculator ", look.title);
  for (int i = 0; i < static_cast<int>(std::size(kFace)); ++i)
    put(m, kDisplayRow + 2 + i, kCalcLeft + 1, kFace[i], look.box);
}

void drawDisplay(Machine& m, const CalcState& s, const CalcLook& look) {
  std::string text = displayText(s);
  std::string line(kDisplayWidth, ' ');
  if (s.memory != 0) line[1] = 'M';
  // Of the 22 columns one at the right edge stays blank, and the first three are kept for the
  // memory mark, so even a text of 18 characters starts behind the M.
  size_t room = kDisplayWidth - 4;
  if (text.size() > room) text = text.substr(0, room);
  // Right-aligned: "12.5" fills positions 17 to 20 of the line and leaves position 21 blank, where
  // the cursor is then put.
  line.replace(kDisplayWidth - 1 - text.size(), text.size(), text);
  put(m, kDisplayRow, kDisplayLeft, line, look.display);
  gotoRC(m.video, kDisplayRow, kDisplayLeft + kDisplayWidth - 1);
}

}  // namespace

CalcLook calcLook(Machine& m) {
  CalcLook look;
  if (std::optional<Config> c = companionConfig(m)) {
    look.box = static_cast<uint8_t>(c->boxAttr);
    look.title = static_cast<uint8_t>(c->titleAttr);
    look.display = static_cast<uint8_t>(c->highlightAttr);
  }
  return look;
}

CalcState runCalculatorBox(Machine& m, const CalcLook& look) {
  CalcState s;
  m.video.cursorStart = 0x20;  // no blinking cursor over the display
  drawFrame(m, look);
  for (;;) {
    drawDisplay(m, s, look);
    KeyCode k = waitKey(m);
    if (k == key::Esc) return s;
    std::optional<CalcKey> ck = calcKeyOf(k);
    // A key without a meaning here leaves the state untouched and only beeps.
    if (!ck) {
      m.beep();
      continue;
    }
    s = pressKey(s, *ck);
  }
}

}  // namespace kelvor::calc
