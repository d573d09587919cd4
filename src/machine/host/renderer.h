// Draws page 0 of the PC screen on a terminal, sending only the cells that
// changed since the last frame; on a terminal larger than 80x25 the screen
// sits at its centre, the margins blank. ncursesw sets the terminal up, draws the
// clears and the too-small notice and puts the terminal back at the end;
// the frames themselves come from a TermWriter, which remembers the
// terminal's pen and cursor between them.
#pragma once
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "machine/host/glyphs.h"
#include "machine/host/term_writer.h"
#include "machine/video.h"

namespace kelvor {

struct CursorView {
  int row = 0, col = 0;
  bool visible = true;
  bool operator==(const CursorView&) const = default;
};

// Where page 0's cursor shows: hidden for a cursor shape that starts below
// the last scan line, column 79 while a wrap is pending.
CursorView cursorView(const Video& v);

class Renderer {
 public:
  // Draws on `out`, a terminal of type `term` ($TERM when null) with
  // `rows` x `cols` cells. `in` is the terminal's input side, which curses
  // never reads (the back end does). With `overlay` the terminal's screen is
  // left as it stands: the first frame sends only the cells that differ
  // from a blank page, so a program that draws a box shows it over whatever
  // the terminal showed before.
  Renderer(FILE* out, FILE* in, const char* term, int rows, int cols, bool overlay = false);
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // Anything to draw: a cell or the cursor differs, or everything is due again.
  bool differs(const Page& page, CursorView cursor) const;
  // Returns how many cells it sent.
  int draw(const Page& page, CursorView cursor);
  // Whether drawing `page` would send every cell of a screen of one blank
  // look: this terminal cannot erase to it.
  bool floods(const Page& page) const;
  // A new terminal size: the next frame is drawn in full at the new centre,
  // the margins cleared (or the notice that the terminal is too small).
  void resize(int rows, int cols);
  // The terminal may show anything now (after a stop): draw it all again.
  void invalidate();
  void beep();
  // Ends curses: the terminal's normal screen, cursor and modes come back.
  void end();
  // The bytes that leave the alternate screen and show the cursor, for a
  // dying process that cannot call end().
  std::string exitSequence() const;
  bool tooSmall() const { return rows_ < kRows || cols_ < kCols; }
  // Where the screen's top left cell is on the terminal.
  int top() const { return top_; }
  int left() const { return left_; }
  // 0 for a terminal without colours, else 8 or 16.
  int colours() const { return colours_; }

 private:
  void showNotice();
  // Curses moves the cursor from where it believes it, which is where its
  // own last refresh left it: the top left corner. The cursor goes back
  // there before curses writes.
  void toCursesHome();
  // Lets curses draw stdscr, with the terminal in the normal pen it
  // believes it in; afterwards the cursor may be anywhere.
  void cursesRefresh(bool clear);
  // Has curses send what stdscr holds (all of it again when `clear`).
  void cursesShow(bool clear);
  void send();
  Look lookFor(uint8_t attr) const;
  Look cellLook(Cell c) const { return withGlyph(looks_[c.attr], c.ch); }
  Look withGlyph(Look l, uint8_t ch) const {
    l.attrs |= glyphs_[ch].attr;
    return l;
  }
  // What the terminal shows for a cell: two cells that differ only in what
  // this terminal cannot show need nothing sent.
  std::pair<const std::string&, Look> shows(Cell c) const { return {text_[c.ch], cellLook(c)}; }
  // The pen curses believes the terminal in, once it has drawn: its
  // colour pair 0 is grey on black.
  Look cursesPen() const { return colours_ ? Look{COLOR_WHITE, COLOR_BLACK, A_NORMAL} : Look{}; }
  bool blank(uint8_t ch) const { return text_[ch] == " " && glyphs_[ch].attr == A_NORMAL; }
  // Blanks of this look come out of an erase as they are.
  bool erasable(const Look& l) const {
    return !(l.attrs & (A_REVERSE | A_ALTCHARSET)) && (l.bg < 0 || writer_.caps().bce);
  }
  // To the page's cell (row, col).
  void goTo(const Page& page, int row, int col);
  void drawCells(const Page& page, bool afterClear);
  // The row is as the terminal shows it (a clock second changes one of 25).
  bool sameRow(const Page& page, int row) const {
    static_assert(sizeof(Cell) == 2);
    return std::memcmp(&page[row * kCols], &shown_[row * kCols], kCols * sizeof(Cell)) == 0;
  }
  // Every cell of the page is the same.
  static bool oneLook(const Page& page) {
    return std::all_of(page.begin(), page.end(), [&](const Cell& c) { return c == page[0]; });
  }
  // A screen of blanks like `first` goes out as one clear.
  bool clearsTo(Cell first) const {
    return rows_ == kRows && cols_ == kCols && blank(first.ch) && erasable(cellLook(first)) &&
           !writer_.caps().clear.empty();
  }

  SCREEN* screen_ = nullptr;
  bool ended_ = false;
  int rows_ = kRows, cols_ = kCols;
  int top_ = 0, left_ = 0;  // the screen's offset on the terminal
  Page shown_{};
  CursorView shownCursor_{};
  bool valid_ = false;  // shown_ is what the terminal shows
  bool noticeShown_ = false;
  bool cursorOn_ = true;  // the terminal's cursor, as last set
  int colours_ = 0;       // 0 none, 8, or 16
  bool started_ = false;  // curses has set the terminal up
  bool overlay_ = false;
  std::FILE* out_ = nullptr;
  TermWriter writer_{TermCaps{}};
  std::array<Glyph, 256> glyphs_{};
  std::array<std::string, 256> text_{};  // each code's bytes on this terminal
  std::array<Look, 256> looks_{};        // each attribute byte's look
};

}  // namespace kelvor
