// How each code page 437 character is drawn on this terminal.
#pragma once
#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>

#include <array>
#include <cstdint>

namespace kelvor {

struct Glyph {
  wchar_t ch = L' ';
  attr_t attr = A_NORMAL;  // A_ALTCHARSET for the terminal's line drawing
};

// All 256 codes: the Unicode glyph where the locale is UTF-8; elsewhere the
// terminal's own line-drawing characters for lines, blocks and arrows, the
// locale's character where it has one, and an ASCII stand-in for the rest.
// Needs the curses screen it is for to be current.
std::array<Glyph, 256> glyphTable(bool utf8);
// An ASCII character that looks like the code's glyph.
char asciiStandIn(uint8_t code);

}  // namespace kelvor
