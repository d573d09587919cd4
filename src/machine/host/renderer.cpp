#include "machine/host/renderer.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cwchar>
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

Renderer::Renderer(FILE* out, FILE* in, const char* term, int rows, int cols, bool overlay)
    : overlay_(overlay), out_(out) {
  const char* name = term ? term : std::getenv("TERM");
  if (std::string why = unusableTerminal(term, fileno(out)); !why.empty()) throw std::runtime_error(why);
  screen_ = newterm(term, out, in);
  if (!screen_) throw std::runtime_error(std::string("unknown terminal type '") + (name ? name : "") + "'");
  set_term(screen_);
  // The back end reads the keys itself; pending input must not cut a frame short.
  typeahead(-1);
  scrollok(stdscr, FALSE);
  if (has_colors() && start_color() == OK) colours_ = COLORS >= 16 ? 16 : 8;
  writer_ = TermWriter(loadCaps(name));
  glyphs_ = glyphTable(localeIsUtf8());
  for (int i = 0; i < 256; ++i) {
    const Glyph& g = glyphs_[i];
    if (g.attr & A_ALTCHARSET) {
      // The terminal's own character for the shape the VT100 character names.
      auto vt100 = static_cast<unsigned char>(g.ch);
      chtype mapped = NCURSES_ACS(vt100) & A_CHARTEXT;
      text_[i] = std::string(1, static_cast<char>(mapped ? mapped : vt100));
    } else {
      char buf[MB_LEN_MAX];
      std::mbstate_t state{};
      size_t n = std::wcrtomb(buf, g.ch, &state);
      text_[i] = n == static_cast<size_t>(-1) ? std::string("?") : std::string(buf, n);
    }
    looks_[i] = lookFor(static_cast<uint8_t>(i));
  }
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

void Renderer::send() {
  std::string bytes = writer_.take();
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), out_);
  std::fflush(out_);
}

void Renderer::end() {
  if (ended_) return;
  ended_ = true;
  set_term(screen_);
  // curses moves the cursor to the last line as it leaves.
  if (started_) toCursesHome();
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
  // Where dialog and whiptail put their boxes: the odd cell left over goes below and right.
  top_ = std::max(rows_ - kRows, 0) / 2;
  left_ = std::max(cols_ - kCols, 0) / 2;
  valid_ = false;
  noticeShown_ = false;
  writer_.forget();
}

void Renderer::invalidate() {
  valid_ = false;
  noticeShown_ = false;
  writer_.forget();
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

void Renderer::toCursesHome() {
  writer_.setPen(cursesPen());
  writer_.moveTo(0, 0);
  send();
}

void Renderer::cursesShow(bool clear) {
  if (clear) clearok(curscr, TRUE);
  leaveok(stdscr, FALSE);
  wmove(stdscr, 0, 0);
  wrefresh(stdscr);
  started_ = true;
  writer_.penIs(cursesPen());
  writer_.cursorUnknown();
}

void Renderer::cursesRefresh(bool clear) {
  if (started_) toCursesHome();
  send();
  werase(stdscr);
  cursesShow(clear);
  // curses set the scrolling region for the size it started with; cursor
  // moves down stop at its end.
  std::string region = capWith(writer_.caps().csr, 0, rows_ - 1);
  writer_.raw(region);
}

void Renderer::showNotice() {
  if (noticeShown_) return;
  std::string text =
      "Kelvor needs a terminal of 80x25 (now " + std::to_string(cols_) + "x" + std::to_string(rows_) + ")";
  if (started_) toCursesHome();
  send();
  werase(stdscr);
  const int len = static_cast<int>(text.size());
  const int col = std::max(cols_ - len, 0) / 2;
  mvwaddnstr(stdscr, (rows_ - 1) / 2, col, text.c_str(), cols_ - col);
  curs_set(0);
  cursorOn_ = false;
  cursesShow(true);
  noticeShown_ = true;
  valid_ = false;
}

Look Renderer::lookFor(uint8_t a) const {
  int fg = a & 15;
  int bg = (a >> 4) & 7;
  Look l;
  if (a & 0x80) l.attrs |= A_BLINK;
  if (colours_ == 16) {
    l.fg = static_cast<short>(kCursesColour[fg & 7] + (fg & 8));
    l.bg = kCursesColour[bg];
  } else {
    if (fg & 8) l.attrs |= A_BOLD;
    if (colours_ == 8) {
      l.fg = kCursesColour[fg & 7];
      l.bg = kCursesColour[bg];
    } else if (bg > (fg & 7)) {
      l.attrs |= A_REVERSE;  // no colours: a bright background shows as inverse
    }
  }
  return l;
}

// To (row, col), writing the unchanged cells between where that is
// shorter than a move and they show in the pen.
void Renderer::goTo(const Page& page, int row, int col) {
  std::string move = writer_.moveBytes(top_ + row, left_ + col);
  if (move.empty()) return;
  const int from = writer_.col() - left_;  // the page's column, when on the page
  if (writer_.row() == top_ + row && writer_.col() >= left_ && from < col && writer_.penKnown()) {
    size_t over = 0;
    bool same = true;
    for (int c = from; c < col && same && over < move.size(); ++c) {
      Cell cell = page[row * kCols + c];
      same = cellLook(cell) == writer_.pen();
      over += text_[cell.ch].size();
    }
    if (same && over < move.size()) {
      for (int c = from; c < col;) writer_.put(text_[page[row * kCols + c].ch], cols_), ++c;
      return;
    }
  }
  writer_.moveTo(top_ + row, left_ + col, move);
}

void Renderer::drawCells(const Page& page, bool afterClear) {
  const TermCaps& caps = writer_.caps();
  // The bottom right cell of a terminal that wraps at once scrolls it.
  const bool cornerScrolls = caps.am && !caps.xenl && top_ + kRows == rows_ && left_ + kCols == cols_;
  // An erase to the end of the line would clear a margin to the right.
  const bool lineEndsScreen = left_ + kCols == cols_;
  auto needs = [&](int i) {
    // Without colours a cleared terminal shows blanks in the normal look.
    if (afterClear) return colours_ > 0 || !(blank(page[i].ch) && looks_[page[i].attr] == Look{});
    return page[i] != shown_[i] && shows(page[i]) != shows(shown_[i]);
  };
  for (int r = 0; r < kRows; ++r) {
    if (!afterClear && sameRow(page, r)) continue;
    int last = -1;
    for (int c = kCols - 1; c >= 0 && last < 0; --c)
      if (needs(r * kCols + c)) last = c;
    for (int c = 0; c <= last;) {
      int i = r * kCols + c;
      if (!needs(i)) {
        ++c;
        continue;
      }
      const Cell cell = page[i];
      const Look look = cellLook(cell);
      int run = 1;
      while (c + run < kCols && page[i + run] == cell) ++run;
      const int useful = std::min(run, last - c + 1);
      if (blank(cell.ch) && erasable(look) && useful > 1) {
        if (c + run == kCols && lineEndsScreen && !caps.el.empty() && caps.el.size() < static_cast<size_t>(useful)) {
          goTo(page, r, c);
          writer_.setPen(look);
          writer_.eraseLine();
          break;
        }
        if (caps.ech) {
          size_t cost =
              writer_.with(caps.ech, useful).size() + (c + useful <= last ? writer_.with(caps.cuf, useful).size() : 0);
          if (cost < static_cast<size_t>(useful)) {
            goTo(page, r, c);
            writer_.setPen(look);
            writer_.eraseChars(useful);
            c += useful;
            continue;
          }
        }
      }
      const std::string& text = text_[cell.ch];
      bool toCorner = cornerScrolls && r == kRows - 1 && c + useful == kCols;
      if (caps.rep && text.size() == 1 && static_cast<unsigned char>(text[0]) < 128 && !(look.attrs & A_ALTCHARSET) &&
          !toCorner && writer_.with(caps.rep, ' ', useful).size() < static_cast<size_t>(useful)) {
        goTo(page, r, c);
        writer_.setPen(look);
        writer_.repeat(text[0], useful, cols_);
        c += useful;
        continue;
      }
      if (!(cornerScrolls && r == kRows - 1 && c == kCols - 1)) {
        goTo(page, r, c);
        writer_.setPen(look);
        writer_.put(text, cols_);
      }
      ++c;
    }
  }
}

bool Renderer::floods(const Page& page) const {
  if (ended_ || tooSmall() || !blank(page[0].ch) || (valid_ && page[0] == shown_[0])) return false;
  const Look look = cellLook(page[0]);
  const bool erases = erasable(look) && (writer_.caps().ech || clearsTo(page[0]));
  return !erases && oneLook(page);
}

int Renderer::draw(const Page& page, CursorView cursor) {
  if (ended_) return 0;
  // Only what curses draws needs its screen current: most frames are the
  // writer's alone.
  if (tooSmall() || !valid_ || !started_ || cursor.visible != cursorOn_) set_term(screen_);
  if (tooSmall()) {
    showNotice();
    return 0;
  }
  const bool full = !valid_;
  if (full || !started_) cursesRefresh(full && !(overlay_ && !started_));
  const int fromRow = writer_.row(), fromCol = writer_.col();
  const bool fromPenKnown = writer_.penKnown();
  const Look fromPen = writer_.pen();
  // The cells that changed, whether or not this terminal shows the change:
  // what paces the frames.
  int sent = 0, seen = 0;
  for (int i = 0; i < kRows * kCols; ++i) {
    if (!full && i % kCols == 0 && sameRow(page, i / kCols)) i += kCols - 1;
    if (!full && page[i] == shown_[i]) continue;
    ++sent;
    if (full || shows(page[i]) != shows(shown_[i])) ++seen;
  }
  if ((full || cursor.visible != cursorOn_) && !cursor.visible) {
    send();
    curs_set(0);
    cursorOn_ = false;
  }
  // A screen of one blank look, all new (the alarm's flashes): one erase,
  // where the screen is the whole terminal.
  const bool oneBlank = seen > kCols && clearsTo(page[0]) && oneLook(page);
  if (oneBlank) {
    writer_.setPen(cellLook(page[0]));
    writer_.clearScreen();
  } else {
    drawCells(page, full);
  }
  if (cursor.visible) {
    // A change away from a cursor that stays where it was (the clock
    // beside a prompt): saving the cursor before and restoring it after
    // may be shorter than the way back. The restore brings back the pen too
    // (the line-drawing set not everywhere: then the way back is taken).
    const TermCaps& caps = writer_.caps();
    const int row = top_ + cursor.row, col = left_ + cursor.col;
    const bool stays = fromRow == row && fromCol == col && fromPenKnown && !writer_.acsSwitched();
    if (stays && !caps.sc.empty() && !caps.rc.empty() &&
        caps.sc.size() + caps.rc.size() < writer_.moveBytes(row, col).size()) {
      writer_.aroundSaved(row, col, fromPen);
    } else {
      writer_.moveTo(row, col);
    }
  }
  send();
  if ((full || cursor.visible != cursorOn_) && cursor.visible) {
    curs_set(1);
    cursorOn_ = true;
  }
  shown_ = page;
  shownCursor_ = cursor;
  valid_ = true;
  return sent;
}

}  // namespace kelvor
