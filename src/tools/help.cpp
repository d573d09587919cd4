/*
 * Draws a box of fixed text over the current screen and waits for a key. It then puts the old
 * screen back and returns Flow::MainScreenAndMenu. Saving and restoring both name slot 1, so the
 * save must come before the first drawing.
 */
#include "tools/help.h"

#include "console/screen.h"
#include "session/error_box.h"

namespace kelvor {

Flow showHelp(Kelvor& k) {
  Machine& m = k.m;
  const Config& c = k.config;
  struct Line {
    int row, col;
    const char* text;
  };
  // Rows and columns are screen positions within the box drawn below, from 4,20 to 23,58. The
  // topmost line must stay first, because the cursor is placed by kLines[0].
  static constexpr Line kLines[] = {
      {5, 30, "Kelvor - Help Menu"},
      {7, 22, "Function Key Usage:"},
      {8, 22, "F1  - This help menu"},
      {9, 22, "F3  - DOS Shell (if available)"},
      {10, 22, "F5  - Popup calculator"},
      {11, 22, "F6  - Mail (if available)"},
      {12, 22, "F7  - Provides system information"},
      {13, 22, "F10 - Quit, Logoff"},
      {15, 22, "Kelvor - select operations:"},
      {16, 22, "To select a program you may use :"},
      {17, 22, "The \x18,\x19 and the \x11\xC4\xD9 key"},
      {18, 22, "or the highlited letter on "},
      {19, 22, "the left."},
      {21, 28, "Press any key to continue"},
  };
  gotoRC(m.video, 1, 1);
  saveScreen(m, 1);
  drawBox(m, 4, 20, 23, 58, 4, c.helpAttr, c.plainAttr);
  setColours(m.video, c.helpForeground, c.helpBackground);
  for (const Line& l : kLines) printAt(m, l.row, l.col, l.text);
  followCursor(m, kLines[0].row, kLines[0].col);  // the lines go top to bottom
  waitAnyKey(k);
  gotoRC(m.video, 1, 1);
  restoreScreen(m, 1);
  return Flow::MainScreenAndMenu;
}

}  // namespace kelvor
