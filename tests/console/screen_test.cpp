#include <gtest/gtest.h>

#include "console/screen.h"
#include "support/test_support.h"

namespace kelvor {
namespace {

TEST(TextAttribute, ForegroundPlusBackgroundTimesSixteen) {
  EXPECT_EQ(textAttribute(14, 1), 30);
  EXPECT_EQ(textAttribute(7, 0), 7);
  EXPECT_EQ(textAttribute(15, 9), 159);  // background 9 sets the blink bit
}

TEST(DrawBox, StyleFourWithItsShadeBandAbove) {
  test::SimMachine sm;
  for (Cell& c : sm.m.video.pages[0]) c = Cell{'.', 0x1E};
  drawBox(sm.m, 10, 30, 15, 50, 4, 0x4F, 7);
  EXPECT_EQ(sm.row(10).substr(29, 21), "\xD5" + std::string(19, '\xCD') + "\xB8");
  for (int r = 11; r <= 14; ++r) EXPECT_EQ(sm.row(r).substr(29, 21), "\xB3" + std::string(19, ' ') + "\xB3");
  EXPECT_EQ(sm.row(15).substr(29, 21), "\xD4" + std::string(19, '\xCD') + "\xBE");
  for (int c = 30; c <= 50; ++c) {
    EXPECT_EQ(sm.m.video.at(0, 8, c - 1), (Cell{'.', 0})) << c;  // row 9: only the attribute changed
    EXPECT_EQ(sm.m.video.at(0, 9, c - 1).attr, 0x4F);
  }
  EXPECT_EQ(sm.m.video.at(0, 8, 28).attr, 0x1E);  // left of the band
  EXPECT_EQ(sm.m.video.at(0, 8, 50).attr, 0x1E);  // right of it
}

TEST(DrawBox, OtherStylesAndTheEdges) {
  test::SimMachine sm;
  for (Cell& c : sm.m.video.pages[0]) c = Cell{'.', 0x1E};
  drawBox(sm.m, 1, 1, 3, 3, 4, 0x70, 7);  // band above row 1: nothing to shade
  EXPECT_EQ(sm.m.video.at(0, 3, 0).attr, 0x1E);
  drawBox(sm.m, 5, 10, 7, 14, 9, 0x20, 0x07);  // blank frame, band below and right
  EXPECT_EQ(sm.row(5).substr(9, 5), "     ");
  EXPECT_EQ(sm.m.video.at(0, 4, 9).attr, 0x20);
  EXPECT_EQ(sm.m.video.at(0, 7, 13).attr, 0);  // row 8, column 14: inside the band (rows 8-10, columns 14-18)
  EXPECT_EQ(sm.m.video.at(0, 9, 17).attr, 0);
  EXPECT_EQ(sm.m.video.at(0, 10, 17).attr, 0x1E);
  drawBox(sm.m, 20, 70, 24, 80, 2, 0x17, 7);
  EXPECT_EQ(sm.row(20).substr(69, 11), "\xC9" + std::string(9, '\xCD') + "\xBB");
  drawBox(sm.m, 20, 20, 21, 30, 4, 0x17, 7);  // no interior row: nothing drawn
  EXPECT_EQ(sm.m.video.at(0, 19, 19).ch, '.');
}

TEST(SavedPages, OnlyPagesOneToThree) {
  test::SimMachine sm;
  Video& v = sm.m.video;
  v.at(0, 0, 0) = Cell{'A', 0x1E};
  EXPECT_EQ(saveScreen(sm.m, 0), -1);
  EXPECT_EQ(saveScreen(sm.m, 4), -1);
  EXPECT_EQ(saveScreen(sm.m, 2), 0);
  v.at(0, 0, 0) = Cell{'B', 0x07};
  gotoRC(v, 7, 9);
  EXPECT_EQ(restoreScreen(sm.m, 2), 0);
  EXPECT_EQ(v.at(0, 0, 0), (Cell{'A', 0x1E}));
  EXPECT_EQ(v.row, 6);  // the cursor is not part of the page
  EXPECT_EQ(v.col, 8);
}

TEST(NumberText, SignPlaceDigitsBlank) {
  EXPECT_EQ(numberText(53), " 53 ");
  EXPECT_EQ(numberText(-4), "-4 ");
  EXPECT_EQ(numberText(0), " 0 ");
}

}  // namespace
}  // namespace kelvor
