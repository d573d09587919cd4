#include "executor/child_screen.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>
#include "machine/cp437.h"

namespace kelvor {

namespace {

// A run of plain text shorter than this is left to libvterm whole.
constexpr size_t kFastRun = 4;

// ANSI colour order (1 = red) in the PC's (1 = blue).
constexpr int kAnsiToPc[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

constexpr uint8_t kPcRgb[16][3] = {{0, 0, 0},     {0, 0, 170},    {0, 170, 0},    {0, 170, 170},
                                   {170, 0, 0},   {170, 0, 170},  {170, 85, 0},   {170, 170, 170},
                                   {85, 85, 85},  {85, 85, 255},  {85, 255, 85},  {85, 255, 255},
                                   {255, 85, 85}, {255, 85, 255}, {255, 255, 85}, {255, 255, 255}};

int nearestPc(int r, int g, int b) {
  int best = 0;
  long bestDist = -1;
  for (int i = 0; i < 16; ++i) {
    long dr = r - kPcRgb[i][0], dg = g - kPcRgb[i][1], db = b - kPcRgb[i][2];
    long d = dr * dr + dg * dg + db * db;
    if (bestDist < 0 || d < bestDist) best = i, bestDist = d;
  }
  return best;
}

// Colour codes come with nearly every change of pen: the nearest PC colour of
// each of the 256 indexed colours is found once (libvterm's palette past the
// first 16 never changes), and of a direct colour remembered in a small cache.
int pcColour(const VTermState* vs, VTermColor c, bool foreground) {
  if (foreground && VTERM_COLOR_IS_DEFAULT_FG(&c)) return 7;
  if (!foreground && VTERM_COLOR_IS_DEFAULT_BG(&c)) return 0;
  if (VTERM_COLOR_IS_INDEXED(&c)) {
    static const std::array<uint8_t, 256> indexed = [vs] {
      std::array<uint8_t, 256> t{};
      for (int i = 0; i < 256; ++i) {
        VTermColor x;
        vterm_color_indexed(&x, static_cast<uint8_t>(i));
        vterm_state_convert_color_to_rgb(vs, &x);
        t[static_cast<size_t>(i)] =
            static_cast<uint8_t>(i < 16 ? kAnsiToPc[i] : nearestPc(x.rgb.red, x.rgb.green, x.rgb.blue));
      }
      return t;
    }();
    return indexed[c.indexed.idx];
  }
  struct Remembered {
    uint32_t rgb = 0xFFFFFFFF;  // no colour yet
    uint8_t pc = 0;
  };
  thread_local std::array<Remembered, 64> cache;
  vterm_state_convert_color_to_rgb(vs, &c);
  const uint32_t rgb = static_cast<uint32_t>(c.rgb.red) << 16 | static_cast<uint32_t>(c.rgb.green) << 8 | c.rgb.blue;
  Remembered& r = cache[(rgb ^ rgb >> 7 ^ rgb >> 15) & 63];
  if (r.rgb != rgb) r = {rgb, static_cast<uint8_t>(nearestPc(c.rgb.red, c.rgb.green, c.rgb.blue))};
  return r.pc;
}

uint8_t pcChar(uint32_t cp) {
  if (cp >= 0x20 && cp < 0x7F) return static_cast<uint8_t>(cp);
  if (cp == 0 || cp == 0xFFFFFFFF) return ' ';
  int c = unicodeToCp437(static_cast<char32_t>(cp));
  return c < 0 ? '?' : static_cast<uint8_t>(c);
}

// Text is whole UTF-8 characters: the length of the one starting with b.
size_t textLength(unsigned char b) { return b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4; }

uint32_t textChar(std::string_view s) {
  auto at = [&](size_t k) { return static_cast<uint32_t>(static_cast<unsigned char>(s[k])); };
  switch (s.size()) {
    case 2: return (at(0) & 0x1F) << 6 | (at(1) & 0x3F);
    case 3: return (at(0) & 0x0F) << 12 | (at(1) & 0x3F) << 6 | (at(2) & 0x3F);
    case 4: return (at(0) & 0x07) << 18 | (at(1) & 0x3F) << 12 | (at(2) & 0x3F) << 6 | (at(3) & 0x3F);
    default: return at(0);
  }
}

}  // namespace

ChildScreen::ChildScreen(Machine& m, int rows, std::string& toChild, bool fastText)
    : m_(m), toChild_(toChild), fastText_(fastText), rows_(rows) {
  vt_ = vterm_new(rows_, kCols);
  if (!vt_) throw std::bad_alloc();
  vterm_set_utf8(vt_, 1);
  vs_ = vterm_obtain_state(vt_);
  static const VTermStateCallbacks callbacks = {
      &ChildScreen::putGlyph,   &ChildScreen::moveCursor,  nullptr,  // no scrollrect: libvterm moves and erases
      &ChildScreen::moveRect,   &ChildScreen::erase,       &ChildScreen::initPen,
      &ChildScreen::setPenAttr, &ChildScreen::setTermProp, &ChildScreen::bell,
      &ChildScreen::resized,    &ChildScreen::setLineInfo};
  vterm_state_set_callbacks(vs_, &callbacks, this);
  vterm_output_set_callback(vt_, &ChildScreen::output, this);
  vterm_state_reset(vs_, 1);
  erase(VTermRect{0, rows_, 0, kCols}, 0, this);
  m_.video.row = 0;
  m_.video.col = 0;
}

ChildScreen::~ChildScreen() { vterm_free(vt_); }

void ChildScreen::input(std::string_view bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }

void ChildScreen::feed(std::string_view bytes) {
  out_.clear();
  scan_.scan(bytes, out_);
  std::string_view b = out_.bytes;
  size_t from = 0;  // the first byte libvterm has not had
  for (const OutputPiece& p : out_.pieces) {
    if (p.kind == OutputPiece::Kind::Text) {
      from = fastText(from, p.end);
      continue;
    }
    input(b.substr(from, p.end - from));
    from = p.end;
    if (p.kind == OutputPiece::Kind::Settle) keepCursorOnScreen();
  }
  input(b.substr(from));
  straighten();
}

// The child's row r is held in row (r + top_) % rows of page 0: scrolling
// the whole screen only turns the rows, and feed() puts them back in order
// once, however many lines scrolled.
Cell* ChildScreen::row(int r) {
  int shown = std::min(rows_, kRows);
  return &m_.video.at(0, (r + top_) % shown, 0);
}

void ChildScreen::straighten() {
  if (top_ == 0) return;
  Cell* page = m_.video.pages[0].data();
  std::rotate(page, page + top_ * kCols, page + std::min(rows_, kRows) * kCols);
  top_ = 0;
}

// Plain text from `from` up to `end`: the part that fits before the
// line's last column goes straight into the cells, libvterm only moving its
// cursor past it. Returns where the text libvterm has not had begins.
size_t ChildScreen::fastText(size_t from, size_t end) {
  std::string_view b = out_.bytes;
  size_t i = from;
  uint8_t glyphs[kCols];
  while (i < end) {
    VTermPos pos{};
    vterm_state_get_cursorpos(vs_, &pos);
    // Up to the column before the last, and never the run's last character:
    // libvterm wraps lines itself and combines accents with what it printed.
    bool onScreen = pos.row >= 0 && pos.row < std::min(rows_, kRows) && pos.col >= 0;
    size_t room = onScreen && pos.col < kCols - 1 ? static_cast<size_t>(kCols - 1 - pos.col) : 0;
    size_t fast = 0, k = i;
    while (fast < room) {
      auto c = static_cast<unsigned char>(b[k]);
      if (c < 0x80) {
        if (k + 1 >= end) break;
        glyphs[fast++] = c;
        ++k;
        continue;
      }
      size_t len = textLength(c);
      if (k + len >= end) break;
      glyphs[fast++] = pcChar(textChar(b.substr(k, len)));
      k += len;
    }
    if (fast >= kFastRun && !fastText_) {
      input(b.substr(i, k - i));
      i = k;
      continue;
    }
    if (fast >= kFastRun) {
      Cell* cell = row(pos.row) + pos.col;
      for (size_t n = 0; n < fast; ++n) cell[n] = Cell{glyphs[n], penAttr_};
      char move[8] = {'\x1b', '['};
      size_t len = 2;
      if (fast >= 10) move[len++] = static_cast<char>('0' + fast / 10);
      move[len++] = static_cast<char>('0' + fast % 10);
      move[len++] = 'C';
      input(std::string_view(move, len));
      i = k;
      continue;
    }
    // The rest of the line goes to libvterm. The run's end goes in one write
    // with what follows it: libvterm combines an accent with a letter in the
    // last column only so.
    size_t columns = std::max<size_t>(1, static_cast<size_t>(kCols - std::max(pos.col, 0)));
    k = i;
    for (size_t n = 0; n < columns && k < end; ++n) k += textLength(static_cast<unsigned char>(b[k]));
    if (k >= end) break;
    input(b.substr(i, k - i));
    i = k;
  }
  return i;
}

// A cursor saved on a taller screen comes back below this one: libvterm
// would read and write its line records past their end.
void ChildScreen::keepCursorOnScreen() {
  VTermPos pos{};
  vterm_state_get_cursorpos(vs_, &pos);
  if (pos.row >= 0 && pos.row < rows_ && pos.col >= 0 && pos.col < kCols) return;
  char move[24];
  int len = std::snprintf(move, sizeof move, "\x1b[%d;%dH", std::clamp(pos.row, 0, rows_ - 1) + 1,
                          std::clamp(pos.col, 0, kCols - 1) + 1);
  input(std::string_view(move, static_cast<size_t>(len)));
}

// libvterm keeps the scroll region through a change of size, and a region
// whose top lies below the new bottom makes its next scroll move a negative
// number of lines. Like xterm, a resized terminal scrolls the whole screen
// again; the cursor stays where it was.
void ChildScreen::resize(int rows) {
  straighten();
  resizing_ = true;
  vterm_set_size(vt_, rows, kCols);
  resizing_ = false;
  VTermPos pos{}, home{};
  vterm_state_get_cursorpos(vs_, &pos);
  input("\x1b[r");
  // The region's home: the cursor's moves count from there in origin mode.
  vterm_state_get_cursorpos(vs_, &home);
  char move[24];
  int len =
      std::snprintf(move, sizeof move, "\x1b[%d;%dH", pos.row - home.row + 1, std::max(pos.col - home.col, 0) + 1);
  input(std::string_view(move, static_cast<size_t>(len)));
  vterm_state_get_cursorpos(vs_, &pos);
  moveCursor(pos, pos, 1, this);
}

int ChildScreen::resized(int rows, int, VTermPos* delta, void* self) {
  auto* s = static_cast<ChildScreen*>(self);
  VTermPos pos{};
  vterm_state_get_cursorpos(s->vs_, &pos);
  int cut = pos.row - (rows - 1);
  if (cut > 0) {
    Cell* page = s->m_.video.pages[0].data();
    std::memmove(page, page + cut * kCols, static_cast<size_t>((s->rows_ - cut) * kCols) * sizeof(Cell));
    delta->row = -cut;
  }
  for (int r = s->rows_; r < std::min(rows, kRows); ++r)
    for (int c = 0; c < kCols; ++c) s->m_.video.at(0, r, c) = Cell{' ', 7};
  s->rows_ = rows;
  return 1;
}

// A line made double-width shows only its left half.
int ChildScreen::setLineInfo(int row, const VTermLineInfo* now, const VTermLineInfo* before, void* self) {
  if (now->doublewidth && !before->doublewidth) erase(VTermRect{row, row + 1, kCols / 2, kCols}, 0, self);
  return 1;
}

int ChildScreen::putGlyph(VTermGlyphInfo* info, VTermPos pos, void* self) {
  auto* s = static_cast<ChildScreen*>(self);
  if (pos.row < 0 || pos.row >= std::min(s->rows_, kRows) || pos.col < 0 || pos.col >= kCols) return 1;
  Cell* row = s->row(pos.row);
  row[pos.col] = Cell{pcChar(info->chars[0]), s->penAttr_};
  if (info->width == 2 && pos.col + 1 < kCols) row[pos.col + 1] = Cell{' ', s->penAttr_};
  return 1;
}

int ChildScreen::moveCursor(VTermPos pos, VTermPos, int, void* self) {
  auto* s = static_cast<ChildScreen*>(self);
  s->m_.video.row = std::clamp(pos.row, 0, std::min(s->rows_, kRows) - 1);
  s->m_.video.col = std::clamp(pos.col, 0, kCols - 1);
  return 1;
}

// Only the part that lies on the screen at both ends moves: with left and
// right margins libvterm 0.1.4 can ask for columns outside it.
int ChildScreen::moveRect(VTermRect dest, VTermRect src, void* self) {
  auto* s = static_cast<ChildScreen*>(self);
  int rows = std::min(s->rows_, kRows);
  int dr = dest.start_row - src.start_row, dc = dest.start_col - src.start_col;
  int top = std::max({src.start_row, 0, -dr}), bottom = std::min({src.end_row, rows, rows - dr});
  int left = std::max({src.start_col, 0, -dc}), right = std::min({src.end_col, kCols, kCols - dc});
  if (top >= bottom || left >= right) return 1;
  // The whole screen scrolling: libvterm erases the rows it leaves next.
  auto wide = [](VTermRect r) { return r.start_col == 0 && r.end_col == kCols; };
  bool whole = wide(dest) && wide(src) && !s->resizing_ && rows == s->rows_ &&
               ((dest.start_row == 0 && src.end_row == rows && dest.end_row == rows + dr && src.start_row == -dr) ||
                (src.start_row == 0 && dest.end_row == rows && src.end_row == rows - dr && dest.start_row == dr));
  if (whole) {
    s->top_ = ((s->top_ - dr) % rows + rows) % rows;
    return 1;
  }
  auto copyRow = [&](int r) {
    std::memmove(s->row(r + dr) + left + dc, s->row(r) + left, static_cast<size_t>(right - left) * sizeof(Cell));
  };
  if (dr <= 0) {
    for (int r = top; r < bottom; ++r) copyRow(r);
  } else {
    for (int r = bottom - 1; r >= top; --r) copyRow(r);
  }
  return 1;
}

int ChildScreen::erase(VTermRect rect, int, void* self) {
  auto* s = static_cast<ChildScreen*>(self);
  if (s->skipAltErase_) {
    s->skipAltErase_ = false;
    return 1;
  }
  int bottom = std::min({rect.end_row, s->rows_, kRows}), right = std::min(rect.end_col, kCols);
  for (int r = std::max(rect.start_row, 0); r < bottom; ++r) {
    Cell* row = s->row(r);
    for (int c = std::max(rect.start_col, 0); c < right; ++c) row[c] = Cell{' ', s->eraseAttr_};
  }
  return 1;
}

int ChildScreen::initPen(void* self) {
  auto* s = static_cast<ChildScreen*>(self);
  s->bold_ = s->blink_ = s->reverse_ = false;
  vterm_state_get_default_colors(s->vs_, &s->fg_, &s->bg_);
  s->penChanged();
  return 1;
}

int ChildScreen::setPenAttr(VTermAttr attr, VTermValue* val, void* self) {
  auto* s = static_cast<ChildScreen*>(self);
  switch (attr) {
    case VTERM_ATTR_BOLD: s->bold_ = val->boolean; break;
    case VTERM_ATTR_BLINK: s->blink_ = val->boolean; break;
    case VTERM_ATTR_REVERSE: s->reverse_ = val->boolean; break;
    case VTERM_ATTR_FOREGROUND: s->fg_ = val->color; break;
    case VTERM_ATTR_BACKGROUND: s->bg_ = val->color; break;
    default: return 1;
  }
  s->penChanged();
  return 1;
}

// Bold is bright, reverse swaps the colours; erased cells take the colours alone.
void ChildScreen::penChanged() {
  int fg = pcColour(vs_, fg_, true), bg = pcColour(vs_, bg_, false);
  eraseAttr_ = static_cast<uint8_t>(fg | ((bg & 7) << 4));
  if (bold_ && fg < 8) fg += 8;
  if (reverse_) std::swap(fg, bg);
  penAttr_ = static_cast<uint8_t>((fg & 15) | ((bg & 7) << 4) | (blink_ ? 0x80 : 0));
}

int ChildScreen::setTermProp(VTermProp prop, VTermValue* val, void* self) {
  auto* s = static_cast<ChildScreen*>(self);
  Video& v = s->m_.video;
  if (prop == VTERM_PROP_CURSORVISIBLE) {
    if (!val->boolean) {
      v.cursorStart = 0x20;  // a start line past 7 hides the cursor
    } else if (v.cursorStart > 7) {
      v.cursorStart = 6;
      v.cursorEnd = 7;
    }
  } else if (prop == VTERM_PROP_ALTSCREEN) {
    s->straighten();
    size_t cells = static_cast<size_t>(std::min(s->rows_, kRows) * kCols);
    if (val->boolean && s->primary_.empty()) {
      s->primary_.assign(v.pages[0].begin(), v.pages[0].begin() + static_cast<std::ptrdiff_t>(cells));
      s->skipAltErase_ = s->overlay_;
      s->leftAlternate_ = false;
    } else if (!val->boolean && !s->primary_.empty()) {
      std::copy_n(s->primary_.begin(), std::min(cells, s->primary_.size()), v.pages[0].begin());
      s->primary_.clear();
      s->leftAlternate_ = true;
    }
  }
  return 1;
}

int ChildScreen::bell(void* self) {
  static_cast<ChildScreen*>(self)->m_.beep();
  return 1;
}

void ChildScreen::output(const char* s, size_t len, void* self) {
  static_cast<ChildScreen*>(self)->toChild_.append(s, len);
}

}  // namespace kelvor
