/*
 * Writes boxes straight into the cells of a video page, copies whole pages to and from page 0, and
 * places the cursor for text. Box drawing leaves the cursor alone, while the print helpers move it
 * and do not put it back.
 */
#include "console/screen.h"

namespace kelvor {

// Foreground 7 on background 1 gives 7 + 16 = 23 (0x17).
int textAttribute(int fg, int bg) { return fg + (bg & 15) * 16; }

void drawBox(Machine& m, int top, int left, int bottom, int right, int style, int attr, int shadeAttr, int page) {
  struct Frame {
    uint8_t tl, h, tr, v, bl, br;
  };
  static constexpr Frame kFrames[5] = {{' ', ' ', ' ', ' ', ' ', ' '},
                                       {0xDA, 0xC4, 0xBF, 0xB3, 0xC0, 0xD9},
                                       {0xC9, 0xCD, 0xBB, 0xBA, 0xC8, 0xBC},
                                       {0xD6, 0xC4, 0xB7, 0xBA, 0xD3, 0xBD},
                                       {0xD5, 0xCD, 0xB8, 0xB3, 0xD4, 0xBE}};
  int h = bottom - top - 1;
  int w = right - left - 1;
  // A box needs at least one inner row and column; the page check guards the indexing below.
  if (h < 1 || w < 1 || page < 0 || page >= kPages) return;
  // Styles 5 to 8 reuse frames 1 to 4 with the other shade offset; any other number gets the blank
  // frame.
  int kind = style >= 1 && style <= 4 ? style : style >= 5 && style <= 8 ? style - 4 : 0;
  const Frame& f = kFrames[kind];
  int d = style > 4 ? 2 : -2;
  auto put = [&](int r, int c, uint8_t ch) {  // 1-based
    if (r >= 1 && r <= kRows && c >= 1 && c <= kCols)
      m.video.at(page, r - 1, c - 1) = Cell{ch, static_cast<uint8_t>(attr)};
  };
  int shadeTop = top + 1 + d, shadeLeft = left + 2 + d;
  // Only attributes change here, so the text under the shade stays. This must run before the frame
  // is drawn, since the two areas can overlap and the box has to win.
  for (int r = shadeTop; r < shadeTop + h + 2; ++r)
    for (int c = shadeLeft; c < shadeLeft + w + 2; ++c)
      if (r >= 1 && r <= kRows && c >= 1 && c <= kCols)
        m.video.at(page, r - 1, c - 1).attr = static_cast<uint8_t>(shadeAttr & 0xF8);
  put(top, left, f.tl);
  for (int c = 1; c <= w; ++c) put(top, left + c, f.h);
  put(top, right, f.tr);
  for (int r = 1; r <= h; ++r) {
    put(top + r, left, f.v);
    for (int c = 1; c <= w; ++c) put(top + r, left + c, ' ');
    put(top + r, right, f.v);
  }
  put(bottom, left, f.bl);
  for (int c = 1; c <= w; ++c) put(bottom, left + c, f.h);
  put(bottom, right, f.br);
}

int saveScreen(Machine& m, int n) {
  if (n < 1 || n > 3) return -1;
  // Each slot holds one page, so a second save to the same n replaces the first.
  m.video.pages[n] = m.video.pages[0];
  return 0;
}

int restoreScreen(Machine& m, int n) {
  if (n < 1 || n > 3) return -1;
  m.video.pages[0] = m.video.pages[n];
  return 0;
}

void printAt(Machine& m, int row, int col, std::string_view text) {
  gotoRC(m.video, row, col);
  m.print(text);
}

void printLineAt(Machine& m, int row, int col, std::string_view text) {
  gotoRC(m.video, row, col);
  m.printLine(text);
}

void followCursor(Machine& m, int row, int col) {
  Video& v = m.video;
  if (!v.cursorFollows) return;
  gotoRC(v, row, col);
  if (v.cursorStart > 7) {  // hidden: the colour adapter's underline
    v.cursorStart = 6;
    v.cursorEnd = 7;
  }
}

std::string numberText(long n) {
  // 42 becomes " 42 " and -7 becomes "-7 ".
  std::string s(1, n < 0 ? '-' : ' ');
  s += std::to_string(n < 0 ? -n : n);
  s += ' ';
  return s;
}

}  // namespace kelvor
