#include "machine/host/screen_text.h"

#include <gtest/gtest.h>

namespace kelvor {
namespace {

TEST(ScreenText, GoodbyeStaysAsAtTheDosPrompt) {
  Video v;
  clearScreen(v);
  newLine(v);
  print(v, "Type KELVOR to return to program.");
  newLine(v);  // the cursor waits at the start of row 3: that row is not printed
  EXPECT_EQ(screenText(v, true), "\nType KELVOR to return to program.\n");
}

TEST(ScreenText, CursorRowCountsWhenTextStandsBeforeTheCursor) {
  Video v;
  clearScreen(v);
  print(v, "C:\\>   ");
  gotoRC(v, 25, 80);  // text below the cursor row is never shown
  print(v, "x");
  gotoRC(v, 1, 5);
  EXPECT_EQ(screenText(v, true), "C:\\>\n");
}

TEST(ScreenText, GlyphsInUtf8OrAsAsciiLookAlikes) {
  Video v;
  clearScreen(v);
  print(v, "\xD5\xCD\xB8 \x18");
  EXPECT_EQ(screenText(v, true), "\u2552\u2550\u2555 \u2191\n");
  EXPECT_EQ(screenText(v, false), "+-+ ^\n");
}

}  // namespace
}  // namespace kelvor
