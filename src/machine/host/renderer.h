// Draws page 0 of the PC screen on a terminal with ncursesw, sending only the
// cells that changed since the last frame.
#pragma once
#include <array>
#include <cstdio>
#include <string>

#include "machine/host/glyphs.h"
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
  // A new terminal size: the next frame is drawn in full (or the notice
  // that the terminal is too small).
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
  // 0 for a terminal without colours, else 8 or 16.
  int colours() const { return colours_; }

 private:
  void showNotice();
  short pairFor(int fg, int bg);
  cchar_t cellChar(Cell c);

  SCREEN* screen_ = nullptr;
  bool ended_ = false;
  int rows_ = kRows, cols_ = kCols;
  Page shown_{};
  CursorView shownCursor_{};
  bool valid_ = false;          // shown_ is what the terminal shows
  bool noticeShown_ = false;
  bool cursorOn_ = true;        // the terminal's cursor, as last set
  int colours_ = 0;             // 0 none, 8, or 16
  std::array<short, 16 * 8> pairs_{};
  short nextPair_ = 1;
  std::array<Glyph, 256> glyphs_{};
};

}  // namespace kelvor
