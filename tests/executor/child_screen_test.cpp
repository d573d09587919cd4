#include <gtest/gtest.h>

#include <random>
#include <string>

#include "executor/child_screen.h"
#include "machine/cp437.h"
#include "support/test_support.h"

namespace kelvor {
namespace {

// The bytes of a child that exercises a terminal: text of every length
// around the line ends, cursor moves, erasing, colours, scroll regions,
// insert mode, character sets, UTF-8 (broken too), the alternate screen,
// margins, double-width lines, strings, resets.
std::string randomOutput(std::mt19937& rng, int items, bool quirks) {
  // clang-format off
  static const char* pieces[] = {
      "\r\n", "\n", "\r", "\b", "\t", "\x1b[H", "\x1b[J", "\x1b[1J", "\x1b[2J", "\x1b[K", "\x1b[1K", "\x1b[2K",
      "\x1b[5X", "\x1b[0m", "\x1b[1m", "\x1b[7m", "\x1b[5m", "\x1b[31m", "\x1b[44m", "\x1b[93m", "\x1b[38;5;200m",
      "\x1b[48;2;10;200;30m", "\x1b[22;27m", "\x1b[39;49m", "\x1b[3;20r", "\x1b[r", "\x1b[2L", "\x1b[3M", "\x1b[4@",
      "\x1b[2P", "\x1b[2S", "\x1b[T", "\x1b[4h", "\x1b[4l", "\x1b(0", "\x1b(B", "\x0e", "\x0f", "\x1b)0", "\xc3\xa9",
      "\xe2\x94\x80", "\xe6\xbc\xa2", "e\xcc\x81", "\x1b[?1049h", "\x1b[?1049l", "\x1b" "7", "\x1b" "8",
      "\x1b[s", "\x1b[u", "\x1bM", "\x1b" "D", "\x1b" "E", "\x1b[?7l", "\x1b[?7h", "\x1b]0;title\x07",
      "\x1b]2;x\x1b\\", "\x1bPqdata\x1b\\", "\x1bNx", "\x1b[?6h", "\x1b[?6l", "\x1b[?69l",
      "\x1b#6", "\x1b#5", "\x1b" "c", "\x18", "\x1b[c", "\x1b[?25l", "\x1b[?25h", "\x7f"};
  // clang-format on
  std::string out;
  std::uniform_int_distribution<int> kind(0, 9), piece(0, std::size(pieces) - 1), len(1, 120), row(1, 26), col(1, 82),
      ch(0x20, 0x7e);
  for (int i = 0; i < items; ++i) {
    int k = kind(rng);
    if (k < 4) {
      for (int n = len(rng); n > 0; --n) out += static_cast<char>(ch(rng));
    } else if (k == 4) {
      out += "\x1b[" + std::to_string(row(rng)) + ";" + std::to_string(col(rng)) + "H";
    } else if (k == 5) {
      out += "\x1b[" + std::to_string(col(rng) % 9) + "ABCDGd"[col(rng) % 6];
    } else if (k == 6 && quirks) {
      // What libvterm's own screen takes badly: malformed UTF-8, C1 controls
      // in UTF-8, margins.
      // clang-format off
      static const char* odd[] = {"\xc3\xe2\x94\x80\x80\xff\r", "\xc3\x1b(", "\xc2\x9b" "31m", "\xc2\x9b",
                                  "\x1b[?69h\x1b[5;60s", "\x1b(]5\x07", "\x1b([4h", "\x1bX5\x1b\\"};
      // clang-format on
      out += odd[col(rng) % std::size(odd)];
    } else {
      out += pieces[piece(rng)];
    }
  }
  return out + "\r\n";
}

// Feeds the bytes in pieces of random length, cut anywhere.
void feedChunked(ChildScreen& s, const std::string& bytes, std::mt19937& rng) {
  std::uniform_int_distribution<size_t> len(1, 300);
  for (size_t i = 0; i < bytes.size();) {
    size_t n = std::min(len(rng), bytes.size() - i);
    s.feed(std::string_view(bytes).substr(i, n));
    i += n;
  }
}

struct Terminal {
  explicit Terminal(bool fast, int rows = kRows) : screen(s.m, rows, answers, fast) {}
  test::SimMachine s;
  std::string answers;
  ChildScreen screen;
  const Page& page() const { return s.m.video.pages[0]; }
};

std::string describe(const Page& p, int cell) {
  return "row " + std::to_string(cell / kCols + 1) + " col " + std::to_string(cell % kCols + 1) + ": '" +
         static_cast<char>(p[cell].ch) + "' attr " + std::to_string(p[cell].attr);
}

// The plain text put into the cells by the fast path must leave exactly what
// libvterm itself leaves, attributes and cursor included.
TEST(ChildScreenTest, FastTextLeavesWhatLibvtermLeaves) {
  for (unsigned seed = 1; seed <= 500; ++seed) {
    std::mt19937 rng(seed);
    std::string bytes = randomOutput(rng, 200, true);
    Terminal fast(true), plain(false);
    std::mt19937 cuts(seed), sameCuts(seed);
    feedChunked(fast.screen, bytes, cuts);
    feedChunked(plain.screen, bytes, sameCuts);
    for (int c = 0; c < kRows * kCols; ++c)
      ASSERT_EQ(fast.page()[c], plain.page()[c])
          << "seed " << seed << ", " << describe(fast.page(), c) << " vs " << describe(plain.page(), c);
    ASSERT_EQ(fast.s.m.video.row, plain.s.m.video.row) << "seed " << seed;
    ASSERT_EQ(fast.s.m.video.col, plain.s.m.video.col) << "seed " << seed;
    ASSERT_EQ(fast.answers, plain.answers) << "seed " << seed;
  }
}

// The characters and the cursor match libvterm's own screen, which keeps the
// cells itself.
TEST(ChildScreenTest, CellsMatchLibvtermsOwnScreen) {
  for (unsigned seed = 1; seed <= 500; ++seed) {
    std::mt19937 rng(seed);
    std::string bytes = randomOutput(rng, 200, false);
    Terminal ours(true);
    ours.screen.feed(bytes);
    VTerm* vt = vterm_new(kRows, kCols);
    vterm_set_utf8(vt, 1);
    VTermScreen* vs = vterm_obtain_screen(vt);
    vterm_screen_enable_altscreen(vs, 1);
    vterm_screen_reset(vs, 1);
    vterm_input_write(vt, bytes.data(), bytes.size());
    for (int r = 0; r < kRows; ++r) {
      for (int c = 0; c < kCols; ++c) {
        VTermScreenCell cell;
        vterm_screen_get_cell(vs, VTermPos{r, c}, &cell);
        uint32_t cp = cell.chars[0];
        int want = cp == 0 || cp == 0xFFFFFFFF ? ' ' : unicodeToCp437(static_cast<char32_t>(cp));
        if (want < 0) want = '?';
        ASSERT_EQ(ours.page()[r * kCols + c].ch, want) << "seed " << seed << ", row " << r + 1 << " col " << c + 1;
      }
    }
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vt), &pos);
    EXPECT_EQ(ours.s.m.video.row, pos.row) << "seed " << seed;
    EXPECT_EQ(ours.s.m.video.col, pos.col) << "seed " << seed;
    vterm_free(vt);
  }
}

// Text as a program in UTF-8 writes it: runs of accented letters, box
// drawing, Greek, Cyrillic, CJK, marks (a flood of them too), C1 controls,
// broken characters, between line ends, cursor moves, colours, insert mode
// and character sets.
std::string utf8Output(std::mt19937& rng, int items) {
  // clang-format off
  static const char* letters[] = {"a", "Z", " ", "\xc3\xa9", "\xc3\x9c", "\xc2\xa0", "\xe2\x94\x80", "\xe2\x95\x90",
                                  "\xe2\x96\x88", "\xce\xb1", "\xd0\x96", "\xe2\x82\xac", "\xe6\xbc\xa2",
                                  "\xef\xbf\xbd", "\xcc\x81", "\xe2\x9c\x93", "\xf0\x9f\x98\x80", "\xe1\x84\x80"};
  static const char* others[] = {"\r\n", "\n", "\r", "\b", "\t", "\x1b[H", "\x1b[2J", "\x1b[K", "\x1b[31m",
                                 "\x1b[0m", "\x1b[1;44m", "\x1b[4h", "\x1b[4l", "\x1b(0", "\x1b(B", "\x0e", "\x0f",
                                 "\x1bNq", "\xc2\x9b" "2C", "\xc3", "\xe2\x94", "\xff", "\x1b[3b", "\x1b" "7",
                                 "\x1b" "8", "\x1b[?7l", "\x1b[?7h", "\x1b[3;20r", "\x1b[r"};
  // clang-format on
  std::string out;
  std::uniform_int_distribution<int> kind(0, 9), letter(0, std::size(letters) - 1), other(0, std::size(others) - 1),
      len(1, 160), row(1, 26), col(1, 82);
  for (int i = 0; i < items; ++i) {
    int k = kind(rng);
    if (k < 6) {
      // Mostly one kind of letter, as words are.
      int main = letter(rng);
      for (int n = len(rng); n > 0; --n) out += letters[n % 5 == 0 ? letter(rng) : main];
    } else if (k == 6) {
      out += "\x1b[" + std::to_string(row(rng)) + ";" + std::to_string(col(rng)) + "H";
    } else if (k == 7) {
      out += "a";
      for (int n = len(rng) / 4; n > 0; --n) out += "\xcc\x81";
    } else {
      out += others[other(rng)];
    }
  }
  return out + "\r\n";
}

// UTF-8 text through the fast path leaves what libvterm itself leaves, fed
// whole and cut anywhere, characters split too.
TEST(ChildScreenTest, FastUtf8TextLeavesWhatLibvtermLeaves) {
  for (unsigned seed = 1; seed <= 300; ++seed) {
    std::mt19937 rng(seed);
    std::string bytes = utf8Output(rng, 150);
    Terminal fast(true), plain(false), whole(true), wholePlain(false);
    std::mt19937 cuts(seed), sameCuts(seed);
    feedChunked(fast.screen, bytes, cuts);
    feedChunked(plain.screen, bytes, sameCuts);
    whole.screen.feed(bytes);
    wholePlain.screen.feed(bytes);
    for (int c = 0; c < kRows * kCols; ++c) {
      ASSERT_EQ(fast.page()[c], plain.page()[c])
          << "seed " << seed << ", " << describe(fast.page(), c) << " vs " << describe(plain.page(), c);
      ASSERT_EQ(whole.page()[c], wholePlain.page()[c]) << "seed " << seed << ", whole, " << describe(whole.page(), c);
    }
    ASSERT_EQ(fast.s.m.video.row, plain.s.m.video.row) << "seed " << seed;
    ASSERT_EQ(fast.s.m.video.col, plain.s.m.video.col) << "seed " << seed;
    ASSERT_EQ(whole.s.m.video.col, wholePlain.s.m.video.col) << "seed " << seed;
  }
}

TEST(ChildScreenTest, ColoursBecomeThePcsAttributes) {
  struct Case {
    const char* bytes;
    uint8_t attr;
  };
  const Case cases[] = {
      {"X", 0x07},             // the default colours: 7 on 0
      {"\x1b[31mX", 0x04},     // ANSI red is the PC's 4
      {"\x1b[34mX", 0x01},     // ANSI blue is the PC's 1
      {"\x1b[1;34mX", 0x09},   // bold is bright
      {"\x1b[33;44mX", 0x16},  // yellow is the PC's brown
      {"\x1b[93mX", 0x0E},
      {"\x1b[7mX", 0x70},                // reverse
      {"\x1b[1;7mX", 0x70},              // bright white as a background is white
      {"\x1b[5;32mX", 0x82},             // blink
      {"\x1b[38;5;196mX", 0x04},         // 256 colours: the nearest of the 16
      {"\x1b[38;2;255;255;85mX", 0x0E},  // direct colour
      {"\x1b[31m\x1b[0mX", 0x07},
  };
  for (const Case& c : cases) {
    Terminal t(true);
    t.screen.feed(c.bytes);
    EXPECT_EQ(t.page()[0], (Cell{'X', c.attr})) << c.bytes + 1;
  }
  Terminal t(true);
  t.screen.feed("\x1b[1;7;33;44m\x1b[2J");  // erased cells take the colours, not bold or reverse
  EXPECT_EQ(t.page()[kCols * 10 + 5], (Cell{' ', 0x16}));
}

// The colours found once and remembered give what a fresh look-up gives,
// whatever came before them: every indexed colour, and direct colours that
// share places in the memory, seen first and again after the others.
TEST(ChildScreenTest, RememberedColoursAreTheNearestOnes) {
  auto attrOf = [](Terminal& t, const std::string& sgr) {
    t.screen.feed("\x1b[H" + sgr + "X");
    return t.page()[0].attr;
  };
  std::vector<std::string> codes;
  for (int i = 0; i < 256; ++i) codes.push_back("\x1b[38;5;" + std::to_string(i) + "m");
  for (int r = 0; r < 256; r += 15)
    for (int g = 0; g < 256; g += 51)
      for (int b = 0; b < 256; b += 85)
        codes.push_back("\x1b[38;2;" + std::to_string(r) + ";" + std::to_string(g) + ";" + std::to_string(b) + "m");
  std::vector<uint8_t> first;
  for (const std::string& c : codes) {
    Terminal fresh(true);
    first.push_back(attrOf(fresh, c));
  }
  Terminal t(true);
  for (int round = 0; round < 2; ++round)
    for (size_t i = codes.size(); i-- > 0;) EXPECT_EQ(attrOf(t, codes[i]), first[i]) << codes[i].substr(1);
  EXPECT_EQ(first[196], 0x04);
  EXPECT_EQ(first[16], 0x00);   // the cube's black
  EXPECT_EQ(first[231], 0x0F);  // and its white
}

TEST(ChildScreenTest, CharactersBecomeCodePage437) {
  Terminal t(true);
  t.screen.feed("\xc3\xa9\xe2\x94\x80\xe6\xbc\xa2|\x1b(0q\x1b(B");
  std::string row;
  for (int c = 0; c < 6; ++c) row += static_cast<char>(t.page()[c].ch);
  EXPECT_EQ(row, "\x82\xc4? |\xc4");  // a wide glyph CP437 lacks: "?" and its right half blank
}

TEST(ChildScreenTest, OddInputIsTakenSafely) {
  Terminal t(true);
  t.screen.feed("\xe2\x94");  // a character in two pieces shows once
  t.screen.feed("\x80");
  EXPECT_EQ(t.page()[0].ch, 0xC4);
  EXPECT_EQ(t.s.m.video.col, 1);
  Terminal r(true);
  r.screen.feed("\x1b[b");  // a repeat of nothing (libvterm alone would loop for ever)
  r.screen.feed("x\x1b[3b");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&r.page()[0]), 8), "x\x07x\x07x\x07x\x07");
  Terminal c1(true);
  c1.screen.feed(
      "\xc2\x9b"
      "2Cx");  // CSI as a C1 control in UTF-8
  EXPECT_EQ(c1.page()[2].ch, 'x');
  Terminal bad(true);
  bad.screen.feed("a\xff\xc3zb");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bad.page()[0]), 10),
            "a\x07?\x07?\x07z\x07"
            "b\x07");
}

// With a reserved row the terminal has 24 rows: nothing the child does
// reaches row 25.
TEST(ChildScreenTest, RowsBelowTheTerminalStayUntouched) {
  test::SimMachine s;
  for (int c = 0; c < kCols; ++c) s.m.video.at(0, kRows - 1, c) = Cell{'R', 0x1E};
  Page before = s.m.video.pages[0];
  std::string answers;
  ChildScreen screen(s.m, kRows - 1, answers);
  std::string out = "\x1b[2J";
  for (int i = 0; i < 60; ++i) out += "line " + std::to_string(i) + "\r\n";
  out += "\x1b[25;1HBOTTOM\x1b[S\x1b[99B\n\n\x1b[?1049h\x1b[2J\x1b[44m\x1b[J\x1b[?1049l\x1b[5;30r\x1b[30;1H\n\x1b[r";
  out += "\x1b[24;1H\x1b[L\x1b[M\x1b[3T";
  screen.feed(out);
  for (int c = 0; c < kCols; ++c) ASSERT_EQ(s.m.video.at(0, kRows - 1, c), before[(kRows - 1) * kCols + c]) << c;
  EXPECT_LE(s.m.video.row, kRows - 2);
}

TEST(ChildScreenTest, AProgramDrawnOverTheScreenKeepsItUnderTheAlternateScreen) {
  for (bool overlay : {false, true}) {
    test::SimMachine s;
    std::string answers;
    ChildScreen screen(s.m, kRows, answers);
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < kCols; ++c) s.m.video.at(0, r, c) = Cell{'K', 0x1E};
    if (overlay) screen.keepCellsOnAlternateScreen();
    // What curses sends first: the alternate screen, then only the box's cells.
    screen.feed("\x1b[?1049h\x1b[5;5HX");
    EXPECT_EQ(s.m.video.at(0, 4, 4).ch, 'X');
    EXPECT_EQ(s.m.video.at(0, 0, 0).ch, overlay ? 'K' : ' ') << overlay;
    EXPECT_EQ(s.m.video.at(0, 24, 79).ch, overlay ? 'K' : ' ') << overlay;
    // A later clear by the program itself still clears.
    screen.feed("\x1b[2J");
    EXPECT_EQ(s.m.video.at(0, 0, 0).ch, ' ');
  }
}

TEST(ChildScreenTest, ShrinkingKeepsTheCursorsRow) {
  Terminal t(true);
  t.screen.feed("top\x1b[25;1Hlast");
  t.screen.resize(kRows - 1);
  EXPECT_EQ(t.s.row(kRows - 1).substr(0, 4), "last");  // scrolled up by one, with what stood above it
  EXPECT_NE(t.s.row(1).substr(0, 3), "top");
  EXPECT_EQ(t.s.m.video.row, kRows - 2);
  EXPECT_EQ(t.s.m.video.col, 4);
  t.screen.resize(kRows);
  EXPECT_EQ(t.s.row(kRows).substr(0, 4), "    ");
}

}  // namespace
}  // namespace kelvor
