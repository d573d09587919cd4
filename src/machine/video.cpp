/*
 * Keeps a text screen in memory, with two kinds of output sharing one cursor. Console output
 * writes the current colours, delays its wrap until the next character and scrolls only above the
 * reserved rows. Teletype output keeps each cell's attribute, wraps at once and uses all 25 rows.
 * Both scroll through the same window routine.
 */
#include "machine/video.h"

namespace kelvor {

// Blinking moves from bit 4 of the foreground to bit 7 of the attribute: foreground 28 on
// background 2 gives 0xAC.
uint8_t consoleAttr(const Video& v) {
  int a = (v.fg & 15) | ((v.bg & 7) << 4);
  if (v.fg & 16) a |= 0x80;
  return static_cast<uint8_t>(a);
}

void setColours(Video& v, int fg, int bg) {
  v.fg = fg;
  v.bg = bg;
}

// Clamping keeps the column at 79 or less, so positioning the cursor also cancels a pending wrap.
void gotoRC(Video& v, int row, int col) {
  v.row = std::max(0, std::min(kRows - 1, row - 1));
  v.col = std::max(0, std::min(kCols - 1, col - 1));
}

static int lastConsoleRow(const Video& v) { return kRows - 1 - v.reservedRows; }

static void scrollConsole(Video& v) { scrollWindow(v, 0, 0, 0, lastConsoleRow(v), kCols - 1, 1, consoleAttr(v)); }

void newLine(Video& v) {
  v.col = 0;
  // A cursor already inside the reserved rows also scrolls the console area and is put back on its
  // last row.
  if (v.row >= lastConsoleRow(v)) {
    scrollConsole(v);
    v.row = lastConsoleRow(v);
  } else {
    ++v.row;
  }
}

void putChar(Video& v, uint8_t ch) {
  if (v.col >= kCols) newLine(v);
  v.at(0, v.row, v.col) = Cell{ch, consoleAttr(v)};
  ++v.col;
}

void print(Video& v, std::string_view text) {
  for (char c : text) putChar(v, static_cast<uint8_t>(c));
}

void clearScreen(Video& v) {
  scrollWindow(v, 0, 0, 0, kRows - 1, kCols - 1, 0, consoleAttr(v));
  v.row = 0;
  v.col = 0;
}

void scrollWindow(Video& v, int page, int top, int left, int bottom, int right, int lines, uint8_t attr) {
  top = std::max(top, 0);
  left = std::max(left, 0);
  bottom = std::min(bottom, kRows - 1);
  right = std::min(right, kCols - 1);
  if (top > bottom || left > right) return;
  int height = bottom - top + 1;
  if (lines <= 0 || lines >= height) lines = height;
  // Rows are copied from the top down, so each source row is read before it is overwritten.
  for (int r = top; r <= bottom; ++r) {
    for (int c = left; c <= right; ++c) {
      int from = r + lines;
      v.at(page, r, c) = from <= bottom ? v.at(page, from, c) : Cell{' ', attr};
    }
  }
}

void teletype(Video& v, uint8_t ch) {
  switch (ch) {
    case 7: return;  // the bell is sounded by the machine
    case 8:
      if (v.col > 0) --v.col;
      return;
    case 10:
      if (v.row >= kRows - 1) {
        // The new row takes the attribute under the cursor. The column is limited because a
        // pending wrap leaves it at 80, past the last cell.
        scrollWindow(v, 0, 0, 0, kRows - 1, kCols - 1, 1, v.at(0, v.row, std::min(v.col, kCols - 1)).attr);
      } else {
        ++v.row;
      }
      return;
    case 13: v.col = 0; return;
    default: break;
  }
  if (v.col >= kCols) {
    v.col = 0;
    if (v.row < kRows - 1) ++v.row;
  }
  v.at(0, v.row, v.col).ch = ch;
  ++v.col;
  if (v.col >= kCols) {
    v.col = 0;
    if (v.row < kRows - 1) {
      ++v.row;
    } else {
      scrollWindow(v, 0, 0, 0, kRows - 1, kCols - 1, 1, 7);
    }
  }
}

void writeCharAttr(Video& v, int page, uint8_t ch, uint8_t attr) {
  // With a wrap pending there is no cell under the cursor, so nothing is written.
  if (v.col >= kCols) return;
  v.at(page, v.row, v.col) = Cell{ch, attr};
}

}  // namespace kelvor
