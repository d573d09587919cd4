/*
 * Checks the SVG text that screenSvg makes of an 80 by 25 text screen with cells of 9 by 16
 * pixels. Each run of equal background becomes a rect, each run of equal foreground a text
 * element, and a visible cursor the last rect. The tests fill cells with put, use hiddenCursor
 * where a cursor rect would upset the counts, and compare exact substrings, so attribute order and
 * line ends matter too.
 */
#include "scenario/screen_svg.h"

#include <gtest/gtest.h>

#include <string>

namespace kelvor {
namespace {

size_t count(const std::string& s, const std::string& part) {
  size_t n = 0;
  for (size_t at = s.find(part); at != std::string::npos; at = s.find(part, at + 1)) ++n;
  return n;
}

void put(Video& v, int row, int col, std::string_view text, uint8_t attr) {
  for (char ch : text) v.at(0, row, col++) = Cell{static_cast<uint8_t>(ch), attr};
}

Video hiddenCursor() {
  Video v;
  v.cursorStart = 0x20;
  return v;
}

TEST(ScreenSvg, AnEmptyScreenIsOneBlackRectPerRowAndNoText) {
  std::string svg = screenSvg(hiddenCursor());
  EXPECT_EQ(svg.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg ", 0), 0u);
  EXPECT_NE(svg.find("width=\"720\" height=\"400\""), std::string::npos);
  EXPECT_EQ(count(svg, "<rect "), 25u);
  EXPECT_NE(svg.find("<rect x=\"0\" y=\"384\" width=\"720\" height=\"16\" fill=\"#000000\"/>"), std::string::npos);
  EXPECT_EQ(count(svg, "<text"), 0u);
  EXPECT_NE(svg.find("monospace"), std::string::npos);
}

// Yellow on blue "A", a box line, '<' and '&'; two blanks; bright white on red "b";
// then a blinking run that is drawn steady in its own colours.
TEST(ScreenSvg, RunsOfColourGlyphsAndEscapes) {
  Video v = hiddenCursor();
  put(v, 0, 0, "A\xC4<&", 0x1E);
  put(v, 0, 4, "  ", 0x1E);
  put(v, 0, 6, "b", 0x4F);
  put(v, 0, 7, "z", 0x9A);  // blinking light green on blue
  std::string svg = screenSvg(v);
  // Columns 0 to 5 share the blue background, blanks included: 6 * 9 = 54 pixels. In 0x9A the top
  // bit is blink, which leaves background 1, the same blue. The 72 untouched cells fill 648
  // pixels.
  EXPECT_NE(svg.find("<rect x=\"0\" y=\"0\" width=\"54\" height=\"16\" fill=\"#0000AA\"/>\n"
                     "<rect x=\"54\" y=\"0\" width=\"9\" height=\"16\" fill=\"#AA0000\"/>\n"
                     "<rect x=\"63\" y=\"0\" width=\"9\" height=\"16\" fill=\"#0000AA\"/>\n"
                     "<rect x=\"72\" y=\"0\" width=\"648\" height=\"16\" fill=\"#000000\"/>\n"),
            std::string::npos)
      << svg.substr(0, 600);
  EXPECT_NE(svg.find("<text x=\"0 9 18 27\" y=\"12\" fill=\"#FFFF55\">A\u2500&lt;&amp;</text>\n"
                     "<text x=\"54\" y=\"12\" fill=\"#FFFFFF\">b</text>\n"
                     "<text x=\"63\" y=\"12\" fill=\"#55FF55\">z</text>\n"),
            std::string::npos)
      << svg;
  EXPECT_EQ(count(svg, "<text"), 3u);  // the blanks draw no text
  EXPECT_EQ(svg, screenSvg(v));
}

TEST(ScreenSvg, GlyphsOfControlCodesAndBlanks) {
  Video v = hiddenCursor();
  put(v, 1, 0, std::string("\x01\x1B\x7F", 3), 0x07);
  // The length is given because the literal alone would end at its zero byte. These two cells
  // break the run, so '>' gets its own text element at 5 * 9 = 45.
  put(v, 1, 3, std::string("\x00\xFF", 2), 0x07);  // both draw nothing
  put(v, 1, 5, ">", 0x07);
  std::string svg = screenSvg(v);
  EXPECT_NE(svg.find("<text x=\"0 9 18\" y=\"28\" fill=\"#AAAAAA\">\u263A\u2190\u2302</text>"), std::string::npos)
      << svg;
  EXPECT_NE(svg.find("<text x=\"45\" y=\"28\" fill=\"#AAAAAA\">&gt;</text>"), std::string::npos);
  EXPECT_EQ(count(svg, "<text"), 2u);
}

TEST(ScreenSvg, TheCursorShowsWhereItsShapeIsVisible) {
  struct Case {
    int row, col, start, end;
    const char* rect;  // nothing: no cursor drawn
  } cases[] = {
      {1, 2, 6, 7, "<rect x=\"18\" y=\"28\" width=\"9\" height=\"4\" fill=\"#FFFF55\"/>\n</svg>"},
      {0, 0, 0, 7, "<rect x=\"0\" y=\"0\" width=\"9\" height=\"16\" fill=\"#AAAAAA\"/>\n</svg>"},
      {24, 80, 6, 7, "<rect x=\"711\" y=\"396\" width=\"9\" height=\"4\" fill=\"#AAAAAA\"/>\n</svg>"},  // wrap pending
      {1, 2, 6, 3, "<rect x=\"18\" y=\"28\" width=\"9\" height=\"2\" fill=\"#FFFF55\"/>\n</svg>"},  // end before start
      {1, 2, 0x20, 7, nullptr},
  };
  for (const Case& c : cases) {
    Video v;
    put(v, 1, 2, "x", 0x1E);
    v.row = c.row;
    v.col = c.col;
    v.cursorStart = static_cast<uint8_t>(c.start);
    v.cursorEnd = static_cast<uint8_t>(c.end);
    std::string svg = screenSvg(v);
    if (c.rect) {
      EXPECT_NE(svg.find(c.rect), std::string::npos) << c.row << " " << c.col;
    } else {
      EXPECT_NE(svg.find("</text>\n</g>\n</svg>"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace kelvor
