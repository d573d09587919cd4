// Colour attributes, framed boxes with their shade band, and the spare video pages.
#pragma once
#include <cstdint>
#include "machine/machine.h"

namespace kelvor {

int textAttribute(int fg, int bg);
// Rows and columns 1-based and inclusive; style 4 is the system's box.
void drawBox(Machine& m, int top, int left, int bottom, int right, int style, int attr, int shadeAttr, int page = 0);
// Copies page 0 into page n (1-3); -1 for another n.
int saveScreen(Machine& m, int n);
int restoreScreen(Machine& m, int n);

// Console helpers every screen uses: colours, then print at a place.
void printAt(Machine& m, int row, int col, std::string_view text);
void printLineAt(Machine& m, int row, int col, std::string_view text);
// Where a screen reader is to read, 1-based: with Video::cursorFollows the
// cursor goes there and shows; without it nothing changes.
void followCursor(Machine& m, int row, int col);
// A number as the screens write it: the sign's place (a blank or "-"), the digits, one blank.
std::string numberText(long n);

}  // namespace kelvor
