#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "executor/child_output.h"
#include "executor/child_screen.h"
#include "executor/combining.h"
#include "machine/cp437.h"
#include "support/test_support.h"

namespace kelvor {
namespace {

// A terminal of 24 rows above a reserved row 25 that must never change.
struct Reserved {
  Reserved() {
    for (int c = 0; c < kCols; ++c) s.m.video.at(0, kRows - 1, c) = Cell{'R', 0x1E};
    screen = std::make_unique<ChildScreen>(s.m, kRows - 1, answers);
  }
  test::SimMachine s;
  std::string answers;
  std::unique_ptr<ChildScreen> screen;
  bool reservedIntact() const {
    for (int c = 0; c < kCols; ++c)
      if (s.m.video.at(0, kRows - 1, c) != (Cell{'R', 0x1E})) return false;
    return true;
  }
};

struct Outcome {
  Page page;
  int row, col;
  std::string answers;
  bool operator==(const Outcome&) const = default;
};

// Feeds the pieces in turn and reports what the terminal shows. `nested`
// comes first, from a program that has the whole screen, which then shrinks
// back above three reserved rows.
Outcome run(const std::vector<std::string_view>& pieces, bool fast = true, std::string_view nested = {}) {
  test::SimMachine s;
  std::string answers;
  int rows = nested.empty() ? kRows - 1 : kRows - 3;
  ChildScreen screen(s.m, nested.empty() ? rows : kRows, answers, fast);
  if (!nested.empty()) {
    screen.feed(nested);
    screen.resize(rows);
  }
  for (int r = rows; r < kRows; ++r)
    for (int c = 0; c < kCols; ++c) s.m.video.at(0, r, c) = Cell{'R', 0x1E};
  for (std::string_view p : pieces) screen.feed(p);
  return Outcome{s.m.video.pages[0], s.m.video.row, s.m.video.col, answers};
}

// Where two outcomes part, for the failure message.
std::string difference(const Outcome& a, const Outcome& b) {
  for (int i = 0; i < kRows * kCols; ++i)
    if (a.page[i] != b.page[i])
      return "row " + std::to_string(i / kCols + 1) + " col " + std::to_string(i % kCols + 1) + ": '" +
             static_cast<char>(a.page[i].ch) + "' vs '" + static_cast<char>(b.page[i].ch) + "'";
  if (a.row != b.row || a.col != b.col)
    return "cursor " + std::to_string(a.row) + "," + std::to_string(a.col) + " vs " + std::to_string(b.row) + "," +
           std::to_string(b.col);
  return a.answers == b.answers ? "" : "answers '" + a.answers + "' vs '" + b.answers + "'";
}

std::string shown(const Page& p, int row, int from, int n) {
  std::string s;
  for (int c = from; c < from + n; ++c) s += static_cast<char>(p[row * kCols + c].ch);
  return s;
}

// Output that crashes, hangs or misleads libvterm 0.1.4 when it gets it as
// it is, and what the child's screen shows of it instead.
struct BadOutput {
  const char* what;
  std::string bytes;
  std::string row1;         // the first 12 cells of row 1
  std::string nested = "";  // printed first, on the whole screen (see run)
};

const BadOutput kBad[] = {
    {"17 parameters", "\x1b[1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1mX", "X           "},
    {"sub-parameters past the array", "\x1b[38:2:1:1:1:1:1:1:1:1:1:1:1:1:1:1:1:1:1:1:1;4mX", "X           "},
    {"200 parameters: the first 16 count", "\x1b[" + std::string(200, ';') + "5CX", " X          "},
    {"a huge parameter", "\x1b[99999999999999999999CX", std::string(11, ' ') + " "},
    {"a repeat of nothing", "\x1b[bX", "X           "},
    {"a repeat of a lone combining mark", "\xcc\x81\x1b[3bX", "X           "},
    {"a repeat after a mark put where the cursor moved", "a\x1b[5G\xcc\x81\x1b[3bX", "a   X       "},
    {"a repeat after ESC and a broken character", "a\x1b\xc3\x1b[2bX", "a???X       "},
    {"a repeat of a letter still works", "ab\x1b[3bX", "abbbbX      "},
    {"an OSC ended by ESC, ^D, '\\'", "\x1b]0;title\x1b\x04\\X", "X           "},
    {"a DCS ended by ESC, ^D, '\\'", "\x1bPqab\x1b\x04\\X", "X           "},
    {"an OSC without its end", "\x1b]0;" + std::string(5000, 't') + "\x07X", "X           "},
    {"a DCS asking what libvterm does not know", "\x1bP$qbb\x1b\\X", "X           "},
    {"an APC (libvterm would print it)", "\x1b_hidden\x1b\\X", "X           "},
    {"a CSI in a DCS: insert mode", "abcdef\x1b[H\x1bPq\x1b[4hZZZZZZ", "ZZZZZZabcdef"},
    {"a charset with two intermediates", "\x1b(0\x1b((Bqqqqqqqqqq", std::string(10, '\xc4') + "  "},
    {"a charset libvterm lacks", "\x1b(0\x1b(<qqqqqq", std::string(6, '\xc4') + "      "},
    {"a single shift before UTF-8", "\x1b*0\x1bN\xc3\xa9qqqqqqq", "\x82qqqqqqq    "},
    {"a single shift shifts one letter", "\x1b*0\x1bN\rqqqqqqq", "\xc4qqqqqq     "},
    {"a C1 CSI in UTF-8",
     "\xc2\x9b"
     "4Cx",
     "    x       "},
    {"a leader in the middle", "\x1b[1?4hABCDEF\x1b[HZ", "ZBCDEF      "},
    {"a scroll region below the shrunk screen", "\x1b[TX", "X           ", "\x1b[24r"},
    {"a region ending below it, origin mode", "\x1b[99B\n\x1b[M\x1b[T\x1b[HX", "X           ", "\x1b[20;25r\x1b[?6h"},
    {"margins in origin mode", "\x1b[T\x1b[HX", " X          ", "\x1b[?69h\x1b[2;70s\x1b[24r\x1b[?6h"},
};

// Every piece of bad output, whole, cut at each byte, and byte by byte:
// the same screen, the reserved row untouched, the fast path in step with
// libvterm.
TEST(ChildOutputTest, BadOutputIsTakenSafelyCutAnywhere) {
  for (const BadOutput& b : kBad) {
    Outcome whole = run({b.bytes}, true, b.nested);
    EXPECT_EQ(shown(whole.page, 0, 0, 12), b.row1) << b.what;
    int reserved = b.nested.empty() ? 1 : 3;
    for (int r = kRows - reserved; r < kRows; ++r)
      EXPECT_EQ(shown(whole.page, r, 0, kCols), std::string(kCols, 'R')) << b.what << ", row " << r + 1;
    EXPECT_EQ(difference(run({b.bytes}, false, b.nested), whole), "") << b.what << ": the fast path differs";
    for (size_t cut = 1; cut < b.bytes.size(); ++cut) {
      std::string_view v = b.bytes;
      ASSERT_EQ(difference(run({v.substr(0, cut), v.substr(cut)}, true, b.nested), whole), "")
          << b.what << ", cut at " << cut;
    }
    std::vector<std::string_view> bytes;
    for (size_t i = 0; i < b.bytes.size(); ++i) bytes.push_back(std::string_view(b.bytes).substr(i, 1));
    EXPECT_EQ(difference(run(bytes, true, b.nested), whole), "") << b.what << ", byte by byte";
  }
}

// The questions a program asks its terminal still get their answers.
TEST(ChildOutputTest, QuestionsAreStillAnswered) {
  struct Case {
    const char* question;
    const char* answer;
  };
  const Case cases[] = {
      {"\x1b[3;5H\x1b[6n", "\x1b[3;5R"},
      {"\x1b[1;31m\x1bP$qm\x1b\\", "\x1bP1$r1;31m\x1b\\"},
      {"\xc2\x90$qr\xc2\x9c", "\x1bP1$r1;24r\x1b\\"},  // the string in C1 controls
  };
  for (const Case& c : cases) EXPECT_EQ(run({c.question}).answers, c.answer) << c.question + 1;
}

// The nested program had all 25 rows, saved the cursor on the last one, and
// restores it after the screen has shrunk back: the cursor stays on the
// screen, and what it prints too.
TEST(ChildOutputTest, ACursorSavedOnATallerScreenComesBackInside) {
  struct Case {
    const char* what;
    const char* save;
    const char* restore;
  };
  const Case cases[] = {
      {"DECSC",
       "\x1b"
       "7",
       "\x1b"
       "8"},
      {"mode 1048", "\x1b[?1048h", "\x1b[?1048l"},
      {"the alternate screen", "\x1b[?1049h", "\x1b[?1049l"},
  };
  for (const Case& c : cases) {
    Reserved t;
    t.screen->resize(kRows);
    t.screen->feed(std::string("\x1b[25;10H") + c.save);
    t.screen->resize(kRows - 1);
    for (int r = 0; r < kCols; ++r) t.s.m.video.at(0, kRows - 1, r) = Cell{'R', 0x1E};
    t.screen->feed(std::string(c.restore) + "\x1b#6Y\x1b[BZ\n\n");
    EXPECT_TRUE(t.reservedIntact()) << c.what;
    EXPECT_EQ(t.s.m.video.row, kRows - 2) << c.what;
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(t.screen->vt()), &pos);
    EXPECT_LT(pos.row, kRows - 1) << c.what;
  }
}

// libvterm's own idea of a combining mark, checked for every code point:
// after "a" and a mark its cursor stays in column 1.
TEST(ChildOutputTest, CombiningMarksAreThoseOfLibvterm) {
  VTerm* vt = vterm_new(kRows, kCols);
  vterm_set_utf8(vt, 1);
  VTermState* vs = vterm_obtain_state(vt);
  vterm_state_reset(vs, 1);
  int wrong = 0;
  for (char32_t cp = 0xA0; cp <= 0x10FFFF; ++cp) {
    if (cp >= 0xD800 && cp < 0xE000) continue;
    std::string bytes = "\x1b[Ha";
    char32_t c = cp;
    if (c < 0x800) {
      bytes += static_cast<char>(0xC0 | (c >> 6));
    } else if (c < 0x10000) {
      bytes += static_cast<char>(0xE0 | (c >> 12));
      bytes += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    } else {
      bytes += static_cast<char>(0xF0 | (c >> 18));
      bytes += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      bytes += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    }
    bytes += static_cast<char>(0x80 | (c & 0x3F));
    vterm_input_write(vt, bytes.data(), bytes.size());
    VTermPos pos{};
    vterm_state_get_cursorpos(vs, &pos);
    if ((pos.col == 1) != combiningMark(cp) && ++wrong <= 5)
      ADD_FAILURE() << std::hex << "U+" << static_cast<unsigned>(cp);
  }
  vterm_free(vt);
  EXPECT_EQ(wrong, 0);
}

// The code points the fast path puts into one cell each: libvterm moves its
// cursor by one after each of them too.
TEST(ChildOutputTest, SingleWidthCharactersAreThoseOfLibvterm) {
  VTerm* vt = vterm_new(kRows, kCols);
  vterm_set_utf8(vt, 1);
  VTermState* vs = vterm_obtain_state(vt);
  vterm_state_reset(vs, 1);
  int wrong = 0, checked = 0;
  for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    if (!singleWidth(cp)) continue;
    ++checked;
    std::string bytes = "\x1b[Ha";
    appendUtf8(bytes, cp);
    vterm_input_write(vt, bytes.data(), bytes.size());
    VTermPos pos{};
    vterm_state_get_cursorpos(vs, &pos);
    if (pos.col != 2 && ++wrong <= 5) ADD_FAILURE() << std::hex << "U+" << static_cast<unsigned>(cp);
  }
  vterm_free(vt);
  EXPECT_EQ(wrong, 0);
  EXPECT_GT(checked, 0x2000);         // Latin, Greek, Cyrillic, box drawing and more
  EXPECT_FALSE(singleWidth(0x9B));    // a C1 control
  EXPECT_FALSE(singleWidth(0x4E00));  // CJK: two columns
}

// A flood of combining marks on one letter: libvterm would keep them all
// and go through all of them again for every write.
TEST(ChildOutputTest, MarksOnOneCharacterAreBounded) {
  std::string flood = "a";
  for (int i = 0; i < 1000; ++i) flood += "\xcc\x81";
  ScannedOutput out;
  OutputScanner().scan(flood + "b\xcc\x81", out);
  EXPECT_EQ(out.bytes, "a" + flood.substr(1, 2 * OutputScanner::kMarksMax) + "b\xcc\x81");
}

}  // namespace
}  // namespace kelvor
