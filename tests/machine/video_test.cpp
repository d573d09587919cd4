/*
 * Exercises the text screen and the clock arithmetic without a running machine. The screen tests
 * move the cursor with gotoRC, whose rows and columns start at 1, then inspect cells and cursor
 * fields, which start at 0. The clock tests convert dates and tick numbers there and back.
 */
#include <gtest/gtest.h>

#include "machine/timebase.h"
#include "machine/video.h"

namespace kelvor {
namespace {

std::string rowText(const Video& v, int r) {
  std::string s;
  for (int c = 0; c < kCols; ++c) s += static_cast<char>(v.at(0, r, c).ch);
  return s;
}

TEST(Video, FillingTheLastRowDoesNotScroll) {
  Video v;
  gotoRC(v, 1, 1);
  print(v, "top");
  gotoRC(v, 25, 1);
  print(v, std::string(80, 'x'));
  EXPECT_EQ(rowText(v, 0).substr(0, 3), "top");
  EXPECT_EQ(v.col, 80);  // the wrap waits for the next character
  putChar(v, 'y');
  EXPECT_EQ(rowText(v, 0).substr(0, 3), "   ");  // now it scrolled
  EXPECT_EQ(rowText(v, 24)[0], 'y');
}

TEST(Video, ConsoleColoursMakeTheAttribute) {
  Video v;
  setColours(v, 14, 1);
  // Background 1 goes in the high four bits and foreground 14 in the low four: 1 * 16 + 14 = 0x1E.
  EXPECT_EQ(consoleAttr(v), 0x1E);
  setColours(v, 31, 2);  // 16 added blinks
  // 31 is 16 + 15, so the blink bit 0x80, background 0x20 and foreground 0x0F give 0xAF.
  EXPECT_EQ(consoleAttr(v), 0xAF);
  setColours(v, 1, 8);  // the alarm's background index 8 is masked to black
  EXPECT_EQ(consoleAttr(v), 0x01);
}

TEST(Video, ScrollWindowClearsWithLineCountZero) {
  Video v;
  print(v, "abc");
  // The window is the one cell at row 0, column 1. A count of zero blanks it with the given
  // attribute, and its neighbours must stay.
  scrollWindow(v, 0, 0, 1, 0, 1, 0, 0x61);
  EXPECT_EQ(v.at(0, 0, 0).ch, 'a');
  EXPECT_EQ(v.at(0, 0, 1), (Cell{' ', 0x61}));
  EXPECT_EQ(v.at(0, 0, 2).ch, 'c');
}

TEST(Video, ReservedRowsStayOutOfConsoleScrolling) {
  Video v;
  v.reservedRows = 1;
  gotoRC(v, 25, 1);
  print(v, "keep");
  gotoRC(v, 24, 1);
  newLine(v);
  EXPECT_EQ(v.row, 23);
  EXPECT_EQ(rowText(v, 24).substr(0, 4), "keep");
}

TEST(TimeBase, CivilDatesAndWeekdays) {
  DateTime t = toDateTime(fromDateTime(1990, 1, 5, 9, 41, 7, 25));
  EXPECT_EQ(t.year, 1990);
  EXPECT_EQ(t.month, 1);
  EXPECT_EQ(t.day, 5);
  EXPECT_EQ(t.weekday, 5);  // Friday
  EXPECT_EQ(t.hour, 9);
  EXPECT_EQ(t.minute, 41);
  EXPECT_EQ(t.second, 7);
  EXPECT_EQ(t.hundredths, 25);
  EXPECT_EQ(toDateTime(fromDateTime(2000, 2, 29, 0, 0, 0)).weekday, 2);  // Tuesday
  EXPECT_EQ(toDateTime(fromDateTime(1992, 12, 31, 23, 59, 59) + kSecond).year, 1993);
}

TEST(TimeBase, TicksRunAt18Point2065Hertz) {
  Micros day = fromDateTime(1990, 1, 5, 0, 0, 0);
  int64_t hour = tickIndex(day + 3600 * kSecond) - tickIndex(day);  // 18.2065 * 3600 = 65543.4
  EXPECT_TRUE(hour == 65543 || hour == 65544) << hour;
  // tickStart(n) must be the first microsecond of tick n, so one less belongs to the tick before.
  // For n = 0 that is tick -1, which needs rounding down, not towards zero.
  for (int64_t n : {int64_t{0}, int64_t{1}, tickIndex(day), tickIndex(day) + 17}) {
    EXPECT_EQ(tickIndex(tickStart(n)), n);
    EXPECT_EQ(tickIndex(tickStart(n) - 1), n - 1);
  }
}

}  // namespace
}  // namespace kelvor
