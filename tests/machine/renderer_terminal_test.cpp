// The renderer's bytes, fed to a terminal emulator, show page 0 cell for
// cell after every frame, on every terminal type it draws for: the pen and
// cursor it keeps between frames, its short moves and its erases are what
// the terminal believes too.
#include <vterm.h>  // before term.h, whose capability names are macros

#include "machine/host/frame_pacer.h"
#include "machine/host/renderer.h"

#include <fcntl.h>
#include <unistd.h>
#include <term.h>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace kelvor {
namespace {

// The renderer's terminal: a pipe drained into libvterm after each frame.
struct Emulated {
  explicit Emulated(bool utf8, int rows = kRows, int cols = kCols) {
    int fds[2];
    if (pipe(fds) != 0) ADD_FAILURE() << "pipe";
    fcntl(fds[0], F_SETPIPE_SZ, 1 << 20);
    fcntl(fds[0], F_SETFL, O_NONBLOCK);
    readFd = fds[0];
    out = fdopen(fds[1], "w");
    in = std::fopen("/dev/null", "r");
    vt = vterm_new(rows, cols);
    vterm_set_utf8(vt, utf8 ? 1 : 0);
    screen = vterm_obtain_screen(vt);
    callbacks.settermprop = [](VTermProp prop, VTermValue* val, void* self) {
      if (prop == VTERM_PROP_CURSORVISIBLE) static_cast<Emulated*>(self)->cursorVisible = val->boolean;
      return 1;
    };
    vterm_screen_set_callbacks(screen, &callbacks, this);
    vterm_screen_reset(screen, 1);
  }
  ~Emulated() {
    vterm_free(vt);
    std::fclose(out);
    std::fclose(in);
    close(readFd);
  }
  // Everything written since the last call, fed to the terminal.
  size_t feed() {
    std::fflush(out);
    size_t total = 0;
    char buf[65536];
    for (ssize_t n; (n = read(readFd, buf, sizeof buf)) > 0;) {
      vterm_input_write(vt, buf, static_cast<size_t>(n));
      total += static_cast<size_t>(n);
    }
    vterm_screen_flush_damage(screen);
    return total;
  }

  int readFd = -1;
  std::FILE* out = nullptr;
  std::FILE* in = nullptr;
  VTerm* vt = nullptr;
  VTermScreen* screen = nullptr;
  VTermScreenCallbacks callbacks{};
  bool cursorVisible = true;
};

// A cell as the user sees it: the character and, in PC colour numbers
// (-1 the terminal's own), its colours and attributes.
struct Seen {
  uint32_t ch = ' ';
  int fg = -1, bg = -1;
  bool bold = false, blink = false, reverse = false;
};

int pcColour(const VTermColor& c) {
  static constexpr int kFromAnsi[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  if (VTERM_COLOR_IS_DEFAULT_FG(&c) || VTERM_COLOR_IS_DEFAULT_BG(&c)) return -1;
  if (VTERM_COLOR_IS_INDEXED(&c) && c.indexed.idx < 16) return kFromAnsi[c.indexed.idx];
  return 100 + (VTERM_COLOR_IS_INDEXED(&c) ? c.indexed.idx : 0);  // nothing the renderer sends
}

Seen seenOnTerminal(VTermScreen* s, int row, int col) {
  VTermScreenCell cell{};
  vterm_screen_get_cell(s, VTermPos{row, col}, &cell);
  Seen v;
  v.ch = cell.chars[0] ? cell.chars[0] : ' ';
  v.fg = pcColour(cell.fg);
  v.bg = pcColour(cell.bg);
  v.bold = cell.attrs.bold;
  v.blink = cell.attrs.blink;
  v.reverse = cell.attrs.reverse;
  return v;
}

// What the emulator shows for a character of the DEC line-drawing set
// (it draws the codes below 0x60 as they are).
uint32_t lineDrawing(wchar_t vt100) {
  static constexpr uint32_t kDec[31] = {0x25C6, 0x2592, 0x2409, 0x240C, 0x240D, 0x240A, 0x00B0, 0x00B1,
                                        0x2424, 0x240B, 0x2518, 0x2510, 0x250C, 0x2514, 0x253C, 0x23BA,
                                        0x23BB, 0x2500, 0x23BC, 0x23BD, 0x251C, 0x2524, 0x2534, 0x252C,
                                        0x2502, 0x2A7D, 0x2A7E, 0x03C0, 0x2260, 0x00A3, 0x00B7};
  return vt100 >= 0x60 && vt100 <= 0x7E ? kDec[vt100 - 0x60] : static_cast<uint32_t>(vt100);
}

// How page 0's cell should look on a terminal of `colours` colours: bright
// foregrounds bold where there are only 8, a background brighter than the
// foreground inverse where there are none.
Seen seenOnPage(Cell c, int colours, const std::array<Glyph, 256>& glyphs) {
  Seen v;
  const Glyph& g = glyphs[c.ch];
  v.ch = (g.attr & A_ALTCHARSET) ? lineDrawing(g.ch) : static_cast<uint32_t>(g.ch);
  int fg = c.attr & 15, bg = (c.attr >> 4) & 7;
  v.blink = c.attr & 0x80;
  if (colours == 16) {
    v.fg = fg;
    v.bg = bg;
  } else if (colours == 8) {
    v.fg = fg & 7;
    v.bg = bg;
    v.bold = fg & 8;
  } else {
    v.bold = fg & 8;
    v.reverse = bg > (fg & 7);
  }
  return v;
}

// A blank shows only its background (the foreground where it is inverse).
std::string describe(const Seen& v) {
  if (v.ch == ' ') return "blank on " + std::to_string(v.reverse ? v.fg : v.bg) + (v.reverse ? " (inverse)" : "");
  return "U+" + std::to_string(v.ch) + " fg " + std::to_string(v.fg) + " bg " + std::to_string(v.bg) +
         (v.bold ? " bold" : "") + (v.blink ? " blink" : "") + (v.reverse ? " inverse" : "");
}

void fill(Page& p, int row, int col, int len, uint8_t attr, const char* text = nullptr) {
  for (int i = 0; i < len; ++i) {
    Cell& c = p[row * kCols + col + i];
    c.attr = attr;
    if (text) c.ch = static_cast<uint8_t>(*text ? *text++ : ' ');
  }
}

struct Frame {
  const char* what;
  std::function<void(Page&, CursorView&)> change;
  bool redrawAll = false;  // the terminal may show anything before it
};

const std::vector<Frame>& frames() {
  constexpr uint8_t kScreen = 0x1F, kBox = 0x3F, kBar = 0x4F;
  static const std::vector<Frame> f = {
      {"main screen",
       [](Page& p, CursorView& cur) {
         for (Cell& c : p) c = Cell{' ', kScreen};
         fill(p, 1, 34, 11, kScreen, "Kelvor V1.1");
         fill(p, 1, 57, 10, kScreen, "11:45:01am");
         const char* entries[] = {"Accounting", "Backup", "Calendar", "Database"};
         for (int i = 0; i < 4; ++i) fill(p, 8 + i, 20, 25, i == 0 ? kBar : kBox, entries[i]);
         p[7 * kCols + 19] = Cell{0xD5, kBox};
         p[7 * kCols + 20] = Cell{0xCD, kBox};
         p[7 * kCols + 21] = Cell{0xCD, kBox};
         p[7 * kCols + 22] = Cell{'-', kBox};  // the same look out of the line-drawing set
         p[7 * kCols + 23] = Cell{0xB3, kScreen};
         cur = CursorView{24, 0, false};
       }},
      {"highlight moves down",
       [](Page& p, CursorView&) {
         fill(p, 8, 20, 25, kBox);
         fill(p, 9, 20, 25, kBar);
       }},
      {"clock ticks", [](Page& p, CursorView&) { fill(p, 1, 63, 2, kScreen, "02"); }},
      {"clock ticks again", [](Page& p, CursorView&) { fill(p, 1, 64, 1, kScreen, "3"); }},
      {"highlight moves up",
       [](Page& p, CursorView&) {
         fill(p, 9, 20, 25, kBox);
         fill(p, 8, 20, 25, kBar);
         fill(p, 1, 64, 1, kScreen, "4");
       }},
      {"colours change: bright, blinking, dark on light",
       [](Page& p, CursorView&) {
         fill(p, 20, 0, 40, 0x07, "plain grey on black");
         fill(p, 21, 10, 30, 0x8E, "blinking yellow");
         fill(p, 22, 5, 20, 0x71, "blue on grey");
         fill(p, 22, 25, 20, 0x70);
         fill(p, 23, 0, 80, 0x0F, "bright white, the whole row");
         fill(p, 8, 20, 25, 0x07);  // bold and colour both go
       }},
      {"last column and the cell after it",
       [](Page& p, CursorView&) {
         fill(p, 3, 75, 5, 0x2E, "EDGE!");
         fill(p, 4, 0, 3, 0x2E, "ABC");
         fill(p, 24, 70, 10, 0x5F, "bottom row");
         fill(p, 12, 79, 1, 0x1F, "x");
         fill(p, 13, 79, 1, 0x1E, "y");
       }},
      {"cursor shows on the password field",
       [](Page& p, CursorView& cur) {
         fill(p, 13, 35, 3, 0x1F, "***");
         cur = CursorView{13, 38, true};
       }},
      {"typing with the cursor shown",
       [](Page& p, CursorView& cur) {
         fill(p, 13, 38, 1, 0x1F, "*");
         cur = CursorView{13, 39, true};
       }},
      {"clock ticks beside the shown cursor, in another colour",
       [](Page& p, CursorView&) {
         fill(p, 1, 64, 1, 0x1E, "5");
         fill(p, 20, 0, 3, 0xCF, "red");
       }},
      {"typing on where the cursor stayed",
       [](Page& p, CursorView& cur) {
         fill(p, 13, 39, 1, 0x1F, "*");
         cur = CursorView{13, 40, true};
       }},
      {"screen cleared in one colour",
       [](Page& p, CursorView& cur) {
         for (Cell& c : p) c = Cell{' ', 0x40};
         cur = CursorView{0, 0, false};
       }},
      {"cleared again in another",
       [](Page& p, CursorView&) {
         for (Cell& c : p) c = Cell{' ', 0x17};
       }},
      {"text on the cleared screen",
       [](Page& p, CursorView&) {
         fill(p, 0, 0, 8, 0x17, "C:\\>dir");
         fill(p, 1, 0, 80, 0x17, "Volume in drive C has no label   ");
         fill(p, 2, 40, 20, 0x1E, "      yellow     ");
       }},
      {"everything again after a stop",
       [](Page& p, CursorView& cur) {
         fill(p, 5, 0, 10, 0x4E, "after stop");
         cur = CursorView{6, 0, true};
       },
       true},
      {"blank runs among text",
       [](Page& p, CursorView& cur) {
         fill(p, 10, 0, 80, 0x30, "a                    b                                    c");
         fill(p, 11, 0, 80, 0x30, "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx");
         cur = CursorView{24, 79, true};
       }},
  };
  return f;
}

struct Terminal {
  const char* term;
  bool utf8;  // the locale's character set; else line drawing comes from the terminal's own set
};

class RendererOnTerminal : public ::testing::TestWithParam<Terminal> {
 protected:
  void SetUp() override {
    oldLocale_ = std::setlocale(LC_CTYPE, nullptr);
    ASSERT_TRUE(std::setlocale(LC_CTYPE, GetParam().utf8 ? "C.UTF-8" : "C"));
  }
  void TearDown() override { std::setlocale(LC_CTYPE, oldLocale_.c_str()); }
  std::string oldLocale_;
};

// Whether the terminal shows `page` and `cursor` at its centre (the odd
// cell left over below and right), and blanks in the terminal's own colours
// around; a few wrong cells are named.
void expectShown(Emulated& t, const Renderer& r, const Page& page, CursorView cursor,
                 const std::array<Glyph, 256>& glyphs, bool canHide) {
  int rows = 0, cols = 0;
  vterm_get_size(t.vt, &rows, &cols);
  const int top = (rows - kRows) / 2, left = (cols - kCols) / 2;
  int wrong = 0;
  for (int row = 0; row < rows && wrong < 5; ++row)
    for (int col = 0; col < cols && wrong < 5; ++col) {
      const int pr = row - top, pc = col - left;
      std::string got = describe(seenOnTerminal(t.screen, row, col));
      if (pr >= 0 && pr < kRows && pc >= 0 && pc < kCols) {
        std::string want = describe(seenOnPage(page[pr * kCols + pc], r.colours(), glyphs));
        if (want == got) continue;
        ADD_FAILURE() << "row " << row << " column " << col << ": terminal shows " << got << ", page " << want;
      } else {
        Seen s = seenOnTerminal(t.screen, row, col);
        if (s.ch == ' ' && !s.reverse && (s.bg == -1 || (s.bg == 0 && r.colours() > 0))) continue;
        ADD_FAILURE() << "margin row " << row << " column " << col << ": terminal shows " << got;
      }
      ++wrong;
    }
  if (canHide) {
    EXPECT_EQ(t.cursorVisible, cursor.visible);
  }
  if (cursor.visible) {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(t.vt), &pos);
    EXPECT_EQ(pos.row, top + cursor.row);
    EXPECT_EQ(pos.col, left + cursor.col);
  }
}

// The terminal sizes every sequence of frames is drawn on: the screen's own,
// one more column (nothing to the right may be erased) or row (the bottom
// right cell is no longer the terminal's), odd and even margins.
struct Size {
  int rows, cols;
};
constexpr Size kSizes[] = {{kRows, kCols}, {kRows, kCols + 1}, {kRows + 1, kCols}, {40, 120}, {31, 97}};

bool canHideCursor() {
  const char* civis = tigetstr("civis");
  return civis && civis != reinterpret_cast<const char*>(-1);
}

TEST_P(RendererOnTerminal, ShowsPageZeroAfterEveryFrame) {
  for (const Size size : kSizes) {
    const char* term = GetParam().term;
    Emulated t(GetParam().utf8, size.rows, size.cols);
    Renderer r(t.out, t.in, term, size.rows, size.cols);
    const bool canHide = canHideCursor();
    const std::array<Glyph, 256> glyphs = glyphTable(GetParam().utf8);
    Page page{};
    CursorView cursor{};
    for (const Frame& f : frames()) {
      SCOPED_TRACE(std::string(term) + " " + std::to_string(size.cols) + "x" + std::to_string(size.rows) + ": " +
                   f.what);
      f.change(page, cursor);
      if (f.redrawAll) {
        const char shell[] = "\x1b[5;5H\x1b[1;7;31mthe shell was here\x1b[?25h";
        vterm_input_write(t.vt, shell, sizeof shell - 1);
        r.invalidate();
      }
      r.draw(page, cursor);
      t.feed();
      expectShown(t, r, page, cursor, glyphs, canHide);
    }
    // Leaving: the pen back to normal and the cursor shown.
    r.end();
    t.feed();
    EXPECT_TRUE(t.cursorVisible);
  }
}

// Frames of every kind in a fixed random order: text of any code and
// attribute, whole rows, clears, bars, single digits, lines, the cursor
// anywhere, shown or not.
TEST_P(RendererOnTerminal, ShowsPageZeroAfterRandomFrames) {
  for (const Size size : kSizes) {
    const char* term = GetParam().term;
    Emulated t(GetParam().utf8, size.rows, size.cols);
    Renderer r(t.out, t.in, term, size.rows, size.cols);
    const bool canHide = canHideCursor();
    const std::array<Glyph, 256> glyphs = glyphTable(GetParam().utf8);
    std::mt19937 rng(1990);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    Page page{};
    CursorView cursor{};
    for (int frame = 0; frame < 300; ++frame) {
      SCOPED_TRACE(std::string(term) + " " + std::to_string(size.cols) + "x" + std::to_string(size.rows) + ": frame " +
                   std::to_string(frame));
      switch (pick(6)) {
        case 0: {
          int row = pick(kRows), col = pick(kCols), len = 1 + pick(kCols - col);
          auto attr = static_cast<uint8_t>(pick(256));
          for (int i = 0; i < len; ++i) page[row * kCols + col + i] = Cell{static_cast<uint8_t>(pick(256)), attr};
          break;
        }
        case 1: {
          int row = pick(kRows);
          auto attr = static_cast<uint8_t>(pick(256));
          for (int i = 0; i < kCols; ++i) page[row * kCols + i] = Cell{static_cast<uint8_t>(i % 9 ? ' ' : 'x'), attr};
          break;
        }
        case 2: {
          auto attr = static_cast<uint8_t>(pick(256));
          for (Cell& c : page) c = Cell{' ', attr};
          break;
        }
        case 3: {
          int row = pick(kRows - 1), col = pick(kCols - 25);
          for (int i = col; i < col + 25; ++i) {
            page[row * kCols + i].attr = 0x4F;
            page[(row + 1) * kCols + i].attr = 0x3F;
          }
          break;
        }
        case 4: page[kCols + 64].ch = static_cast<uint8_t>('0' + pick(10)); break;
        default: {
          int row = pick(kRows);
          for (int i = 0; i < kCols; ++i)
            page[row * kCols + i] = Cell{static_cast<uint8_t>(pick(3) ? 0xC4 : 0xB3), 0x1E};
        }
      }
      if (pick(3) > 0) cursor = CursorView{pick(kRows), pick(kCols), pick(2) == 1};  // else it stays
      if (pick(40) == 0) r.invalidate();
      r.draw(page, cursor);
      t.feed();
      expectShown(t, r, page, cursor, glyphs, canHide);
      if (HasFailure()) return;
    }
  }
}

// On a terminal larger than the screen the screen sits at the centre and
// the rest stays blank in the terminal's own colours; a resize moves it to
// the new centre and clears where it was. One too small shows the notice at
// its centre, and the screen comes back whole once it is large enough again.
TEST_P(RendererOnTerminal, LargerAndTooSmallTerminals) {
  const char* term = GetParam().term;
  Emulated t(GetParam().utf8, 30, 100);
  Renderer r(t.out, t.in, term, 30, 100);
  const bool canHide = canHideCursor();
  const std::array<Glyph, 256> glyphs = glyphTable(GetParam().utf8);
  Page page{};
  for (Cell& c : page) c = Cell{' ', 0x1F};
  fill(page, 0, 70, 10, 0x4E, "right edge");
  fill(page, 24, 0, 80, 0x1F, "the last row, with a blank run at its end");
  r.draw(page, CursorView{24, 79, true});
  t.feed();
  expectShown(t, r, page, CursorView{24, 79, true}, glyphs, canHide);
  fill(page, 0, 74, 6, 0x1F);  // blanks that end at column 80, not at the terminal's edge
  fill(page, 10, 0, 80, 0x1F, "x");
  r.draw(page, CursorView{10, 1, true});
  t.feed();
  expectShown(t, r, page, CursorView{10, 1, true}, glyphs, canHide);

  for (const Size size : {Size{40, 120}, Size{kRows, kCols}, Size{27, 90}}) {
    SCOPED_TRACE(std::to_string(size.cols) + "x" + std::to_string(size.rows));
    r.resize(size.rows, size.cols);
    vterm_set_size(t.vt, size.rows, size.cols);  // what it showed stays where it was
    r.draw(page, CursorView{10, 1, true});
    t.feed();
    expectShown(t, r, page, CursorView{10, 1, true}, glyphs, canHide);
  }

  r.resize(20, 70);
  vterm_set_size(t.vt, 20, 70);
  r.draw(page, CursorView{10, 1, true});
  t.feed();
  const std::string want = "Kelvor needs a terminal of 80x25 (now 70x20)";
  std::string notice;
  for (int col = 0; col < 70; ++col) notice += static_cast<char>(seenOnTerminal(t.screen, 9, col).ch);
  EXPECT_EQ(notice, std::string(13, ' ') + want + std::string(13, ' '));

  r.resize(kRows, kCols);
  vterm_set_size(t.vt, kRows, kCols);
  fill(page, 12, 0, 5, 0x2F, "again");
  r.draw(page, CursorView{12, 5, true});
  t.feed();
  expectShown(t, r, page, CursorView{12, 5, true}, glyphs, canHide);
}

// A screen of one colour is a flood where every cell has to be sent: on a
// terminal that does not erase in the current colour (GNU screen's types),
// or around which the terminal has margins and no erase of a few cells.
// A flood follows another only after the pacer's flood gap; a first one,
// and any other frame, goes at once.
TEST(RendererFloods, OneColourScreensWhereEveryCellIsSent) {
  ASSERT_TRUE(std::setlocale(LC_CTYPE, "C.UTF-8"));
  struct Case {
    const char* term;
    int rows, cols;
    bool floods;
  } cases[] = {{"xterm", kRows, kCols, false},     {"tmux-256color", kRows, kCols, false},
               {"tmux-256color", 40, 120, false},  {"screen", kRows, kCols, true},
               {"screen-256color", 40, 120, true}, {"vt100", 40, 120, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.term) + " " + std::to_string(c.cols) + "x" + std::to_string(c.rows));
    Emulated t(true, c.rows, c.cols);
    Renderer r(t.out, t.in, c.term, c.rows, c.cols);
    Page page{};
    for (Cell& cell : page) cell = Cell{' ', 0x40};
    EXPECT_EQ(r.floods(page), c.floods);
    r.draw(page, CursorView{0, 0, false});
    EXPECT_FALSE(r.floods(page));  // nothing new
    for (Cell& cell : page) cell = Cell{' ', 0x70};
    EXPECT_EQ(r.floods(page), c.floods);
    page[100].ch = 'x';
    EXPECT_FALSE(r.floods(page));
  }

  FramePacer p;
  EXPECT_TRUE(p.due(0, true));
  p.drawn(0, kRows * kCols, true);
  const int64_t next = p.nextDue(false);
  EXPECT_TRUE(p.due(next, false));
  EXPECT_FALSE(p.due(next, true));
  EXPECT_EQ(p.nextDue(true), FramePacer::kFloodGap);
  p.drawn(next, 10, false);
  EXPECT_FALSE(p.due(FramePacer::kFloodGap - 1, true));
  EXPECT_TRUE(p.due(FramePacer::kFloodGap, true));
}

INSTANTIATE_TEST_SUITE_P(Terminals, RendererOnTerminal,
                         ::testing::Values(Terminal{"xterm", true}, Terminal{"xterm-256color", true},
                                           Terminal{"tmux", true}, Terminal{"tmux-256color", true},
                                           Terminal{"screen", true}, Terminal{"screen-256color", true},
                                           Terminal{"linux", true}, Terminal{"vt100", true}, Terminal{"xterm", false},
                                           Terminal{"tmux", false}, Terminal{"linux", false}, Terminal{"vt100", false}),
                         [](const auto& param) {
                           std::string name = std::string(param.param.term) + (param.param.utf8 ? "" : "_ascii");
                           for (char& c : name)
                             if (c == '-') c = '_';
                           return name;
                         });

}  // namespace
}  // namespace kelvor
