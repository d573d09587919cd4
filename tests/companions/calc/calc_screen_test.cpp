/*
 * Runs the calculator box on a simulated machine and checks the cells it leaves, then checks the
 * bytes the renderer sends to a terminal. Keys are queued before the box starts, with Esc last to
 * close it, and the screen is read afterwards. The renderer test needs no machine: it draws a
 * hand-made page into a temporary file.
 */
#include "companions/calc/calc_screen.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "machine/host/renderer.h"
#include "support/test_support.h"

namespace kelvor::calc {
namespace {

using test::SimMachine;

// Columns count from 1, hence the col - 1 for substr.
std::string textAt(const SimMachine& sm, int row, int col, int width) {
  return sm.row(row).substr(static_cast<size_t>(col - 1), static_cast<size_t>(width));
}

// The box changes its own cells and no other: whatever Kelvor showed around it stays.
TEST(CalculatorBox, DrawsOnlyItsBoxAndShowsTheDisplay) {
  SimMachine sm;
  for (Cell& c : sm.m.video.pages[0]) c = Cell{'#', 0x4E};
  // A copy, taken before the box draws, to compare the surrounding cells with.
  const Page before = sm.m.video.pages[0];
  for (char c : std::string("12+30=")) sm.m.pushKey(c);
  sm.m.pushKey(key::Esc);
  CalcState s = runCalculatorBox(sm.m, CalcLook{});
  EXPECT_EQ(displayText(s), "42");
  EXPECT_EQ(textAt(sm, 7, 30, 22), "                   42 ");
  for (int r = 1; r <= kRows; ++r)
    for (int c = 1; c <= kCols; ++c) {
      bool inBox = r >= kCalcTop && r <= kCalcBottom && c >= kCalcLeft && c <= kCalcRight;
      const Cell& now = sm.m.video.at(0, r - 1, c - 1);
      if (inBox) {
        // Blank cells count too: the box must overwrite its whole area, or the old screen would
        // show through.
        EXPECT_NE(now.ch, '#') << r << "," << c;
      } else {
        EXPECT_EQ(now, before[(r - 1) * kCols + c - 1]) << r << "," << c;
      }
    }
}

TEST(CalculatorBox, DivisionByZeroAndMemoryShowInTheBox) {
  const std::pair<std::vector<KeyCode>, const char*> cases[] = {
      {{'7', '/', '0', '='}, "     Division by zero"},
      {{'7', key::F3, 'c'}, " M                  0"},
      {{'7', '/', '0', '=', 'c', '6', '*', '7', '='}, "                   42"},
      {{'a', key::Up, '5'}, "                    5"},  // keys it does not know only beep
  };
  for (const auto& [keys, shown] : cases) {
    // A new machine for each case, so no screen contents or queued keys carry over.
    SimMachine sm;
    for (KeyCode k : keys) sm.m.pushKey(k);
    sm.m.pushKey(key::Esc);
    runCalculatorBox(sm.m, CalcLook{});
    EXPECT_EQ(textAt(sm, 7, 30, 21), shown);
  }
}

// Started over another program's screen, the renderer neither clears the
// terminal nor sends the cells the program never drew.
TEST(CalculatorBox, OverlayRendererSendsOnlyTheBox) {
  for (bool overlay : {false, true}) {
    std::FILE* out = std::tmpfile();
    std::FILE* in = std::fopen("/dev/null", "r");
    ASSERT_TRUE(out && in);
    std::string bytes;
    {
      Renderer r(out, in, "xterm", kRows, kCols, overlay);
      Page page{};
      page[5 * kCols + 10] = Cell{'B', 0x1F};
      page[5 * kCols + 11] = Cell{'O', 0x1F};
      page[5 * kCols + 12] = Cell{'X', 0x1F};
      int sent = r.draw(page, CursorView{5, 13, false});
      EXPECT_EQ(sent, overlay ? 3 : kRows * kCols);
      // A stream that was written to must be flushed or repositioned before it is read.
      std::fflush(out);
      std::rewind(out);
      char buf[8192];
      size_t n = std::fread(buf, 1, sizeof buf, out);
      bytes.assign(buf, n);
      // Called after the bytes are taken, so what it sends is not part of the check; the block
      // then destroys the renderer before its files are closed.
      r.end();
    }
    std::fclose(out);
    std::fclose(in);
    // ESC [2J clears the terminal: it must be missing with overlay and present without.
    EXPECT_EQ(bytes.find("\x1b[2J") == std::string::npos, overlay) << "overlay " << overlay;
    EXPECT_NE(bytes.find("BOX"), std::string::npos);
  }
}

}  // namespace
}  // namespace kelvor::calc
