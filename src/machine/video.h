// The PC text screen: four pages of 80x25 cells, a cursor and the console colours.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>

namespace kelvor {

constexpr int kRows = 25;
constexpr int kCols = 80;
constexpr int kPages = 4;

struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 7;
  bool operator==(const Cell&) const = default;
};

using Page = std::array<Cell, kRows * kCols>;

struct Video {
  std::array<Page, kPages> pages{};
  // Cursor, 0-based. col == kCols means a wrap is pending: the next character
  // goes to the next row, so filling row 25 does not scroll the screen.
  int row = 0;
  int col = 0;
  int fg = 7;  // 0-15, +16 blinks
  int bg = 0;  // 0-7 (higher values are masked)
  int border = 0;
  uint8_t cursorStart = 6;  // cursor shape in scan lines; start > 7 hides it
  uint8_t cursorEnd = 7;
  // Bottom rows that console scrolling must leave alone (set while a child runs).
  int reservedRows = 0;
  // The screens put the cursor on what is chosen, for a screen reader
  // (machine/screen_settings.h); see followCursor.
  bool cursorFollows = false;

  Cell& at(int page, int r, int c) { return pages[page][r * kCols + c]; }
  const Cell& at(int page, int r, int c) const { return pages[page][r * kCols + c]; }
};

// The attribute byte console output uses for the current colours.
uint8_t consoleAttr(const Video& v);
void setColours(Video& v, int fg, int bg);
// 1-based row and column, as every screen of the system counts them.
void gotoRC(Video& v, int row, int col);
// Console output at the cursor in the current colours; wraps and scrolls.
void putChar(Video& v, uint8_t ch);
void print(Video& v, std::string_view text);
void newLine(Video& v);
void clearScreen(Video& v);
// BIOS scroll-window: rows/cols 0-based inclusive; lines 0 clears the window.
void scrollWindow(Video& v, int page, int top, int left, int bottom, int right, int lines, uint8_t attr);
// BIOS teletype: writes the character keeping the cell's attribute.
void teletype(Video& v, uint8_t ch);
// BIOS write character with attribute at the cursor (no cursor move).
void writeCharAttr(Video& v, int page, uint8_t ch, uint8_t attr);

}  // namespace kelvor
