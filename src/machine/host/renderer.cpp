#include "machine/host/renderer.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include <term.h>  // after curses.h, which glyphs.h brings

#include "machine/host/tty.h"

namespace kelvor {

namespace {
// PC colour order (black, blue, green, cyan, red, magenta, brown, grey) in curses numbers.
constexpr short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

void appendCap(std::string& out, const char* name) {
  const char* s = tigetstr(name);
  if (s && s != reinterpret_cast<const char*>(-1)) out += s;
}
// Why the terminal cannot show the screen: curses does not know it, or it
// cannot put the cursor on a cell (TERM=dumb, a printing terminal), where
// Kelvor would show a blank screen that still takes passwords. Empty when it
// can. Asked before newterm, which changes the modes and keeps memory when
// it fails.
std::string unusableTerminal(const char* term, int fd) {
  const char* name = term ? term : std::getenv("TERM");
  std::string type = std::string("terminal type '") + (name ? name : "") + "'";
  TERMINAL* current = cur_term;
  int err = 0;
  std::string why;
  if (setupterm(term, fd, &err) != OK) {
    why = "unknown " + type;
  } else {
    const char* cup = tigetstr("cup");
    if (!cup || cup == reinterpret_cast<const char*>(-1)) why = type + " cannot move the cursor";
    del_curterm(cur_term);
  }
  set_curterm(current);
  return why;
}
}  // namespace

CursorView cursorView(const Video& v) {
  return CursorView{std::clamp(v.row, 0, kRows - 1), std::clamp(v.col, 0, kCols - 1), v.cursorStart <= 7};
}

Renderer::Renderer(FILE* out, FILE* in, const char* term, int rows, int cols, bool overlay) {
  const char* name = term ? term : std::getenv("TERM");
  if (std::string why = unusableTerminal(term, fileno(out)); !why.empty()) throw std::runtime_error(why);
  screen_ = newterm(term, out, in);
  if (!screen_) throw std::runtime_error(std::string("unknown terminal type '") + (name ? name : "") + "'");
  set_term(screen_);
  // The back end reads the keys itself; pending input must not cut a frame short.
  typeahead(-1);
  scrollok(stdscr, FALSE);
  if (has_colors() && start_color() == OK) colours_ = COLORS >= 16 ? 16 : 8;
  glyphs_ = glyphTable(localeIsUtf8());
  resize(rows, cols);
  if (overlay && !tooSmall()) {
    // curses clears the terminal on its first refresh unless told otherwise.
    clearok(stdscr, FALSE);
    clearok(newscr, FALSE);
    valid_ = true;  // shown_ is a blank page: only what differs from it is sent
  }
}

Renderer::~Renderer() {
  end();
  delscreen(screen_);
}

void Renderer::end() {
  if (ended_) return;
  ended_ = true;
  set_term(screen_);
  endwin();
}

std::string Renderer::exitSequence() const {
  set_term(screen_);
  std::string s;
  appendCap(s, "sgr0");
  appendCap(s, "cnorm");
  appendCap(s, "rmcup");
  return s;
}

void Renderer::resize(int rows, int cols) {
  set_term(screen_);
  rows_ = std::max(rows, 1);
  cols_ = std::max(cols, 1);
  resize_term(rows_, cols_);
  valid_ = false;
  noticeShown_ = false;
}

void Renderer::invalidate() {
  valid_ = false;
  noticeShown_ = false;
}

void Renderer::beep() {
  set_term(screen_);
  ::beep();
}

bool Renderer::differs(const Page& page, CursorView cursor) const {
  if (ended_) return false;
  if (tooSmall()) return !noticeShown_;
  return !valid_ || cursor != shownCursor_ || page != shown_;
}

void Renderer::showNotice() {
  if (noticeShown_) return;
  std::string text = "Kelvor needs a terminal of 80x25 (now " + std::to_string(cols_) + "x" +
                     std::to_string(rows_) + ")";
  werase(stdscr);
  mvwaddnstr(stdscr, 0, 0, text.c_str(), cols_);
  curs_set(0);
  cursorOn_ = false;
  leaveok(stdscr, TRUE);
  clearok(curscr, TRUE);
  wrefresh(stdscr);
  noticeShown_ = true;
  valid_ = false;
}

short Renderer::pairFor(int fg, int bg) {
  short& p = pairs_[fg * 8 + bg];
  if (p == 0 && nextPair_ < COLOR_PAIRS) {
    init_pair(nextPair_, static_cast<short>(kCursesColour[fg & 7] + (fg & 8)), kCursesColour[bg]);
    p = nextPair_++;
  }
  return p;  // 0 once every pair is taken: the terminal's own colours
}

cchar_t Renderer::cellChar(Cell c) {
  int fg = c.attr & 15;
  int bg = (c.attr >> 4) & 7;
  const Glyph& g = glyphs_[c.ch];
  attr_t attr = g.attr;
  if (c.attr & 0x80) attr |= A_BLINK;
  short pair = 0;
  if (colours_ == 16) {
    pair = pairFor(fg, bg);
  } else {
    if (fg & 8) attr |= A_BOLD;
    if (colours_ == 8) {
      pair = pairFor(fg & 7, bg);
    } else if (bg > (fg & 7)) {
      attr |= A_REVERSE;  // no colours: a bright background shows as inverse
    }
  }
  wchar_t text[2] = {g.ch, 0};
  cchar_t cc{};
  setcchar(&cc, text, attr, pair, nullptr);
  return cc;
}

int Renderer::draw(const Page& page, CursorView cursor) {
  if (ended_) return 0;
  set_term(screen_);
  if (tooSmall()) {
    showNotice();
    return 0;
  }
  int sent = 0;
  bool full = !valid_;
  if (full) {
    werase(stdscr);  // a larger terminal shows blanks beside and below the screen
    clearok(curscr, TRUE);
  }
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kCols; ++c) {
      int i = r * kCols + c;
      if (!full && page[i] == shown_[i]) continue;
      cchar_t cc = cellChar(page[i]);
      mvwadd_wch(stdscr, r, c, &cc);
      ++sent;
    }
  }
  if (full || cursor.visible != cursorOn_) {
    curs_set(cursor.visible ? 1 : 0);
    cursorOn_ = cursor.visible;
  }
  leaveok(stdscr, cursor.visible ? FALSE : TRUE);
  if (cursor.visible) wmove(stdscr, cursor.row, cursor.col);
  wrefresh(stdscr);
  shown_ = page;
  shownCursor_ = cursor;
  valid_ = true;
  return sent;
}

}  // namespace kelvor
