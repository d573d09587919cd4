// The bytes that bring a terminal from what it shows to the next frame:
// the terminal's pen and cursor are remembered between frames, so a frame
// sends only cursor moves (the shortest the terminal offers), the
// attributes that differ from the pen, and the changed cells.
#pragma once
#include <functional>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "machine/host/glyphs.h"  // curses, wide

namespace kelvor {

// How a cell is drawn: curses colour numbers (-1 the terminal's own) and
// A_BOLD, A_BLINK, A_REVERSE, A_ALTCHARSET.
struct Look {
  short fg = -1, bg = -1;
  attr_t attrs = A_NORMAL;
  bool operator==(const Look&) const = default;
};

// What the current terminfo entry offers, padding removed.
struct TermCaps {
  std::string sgr0, bold, blink, rev, smacs, rmacs;
  std::string clear, el, cr, cub1, cuf1, cuu1, cud1;
  std::string sc, rc;  // save and restore the cursor, with the pen
  const char* cup = nullptr;
  const char* hpa = nullptr;
  const char* vpa = nullptr;
  const char* cuf = nullptr;
  const char* cub = nullptr;
  const char* cuu = nullptr;
  const char* cud = nullptr;
  const char* ech = nullptr;
  const char* rep = nullptr;
  const char* setaf = nullptr;
  const char* setab = nullptr;
  const char* csr = nullptr;
  const char* op = nullptr;
  bool bce = false;  // erasing fills with the current background
  bool am = false, xenl = false;
};

// Needs the curses screen it is for to be current; `name` is its type.
TermCaps loadCaps(const char* name);
// A parameterised capability with its parameters; empty when absent.
std::string capWith(const char* cap, int a, int b = 0);

class TermWriter {
 public:
  explicit TermWriter(TermCaps caps) : caps_(std::move(caps)) {}
  const TermCaps& caps() const { return caps_; }

  // The terminal may be anywhere, in any pen.
  void forget() {
    penKnown_ = false;
    row_ = col_ = -1;
  }
  // The pen is `l`: after curses has drawn.
  void penIs(const Look& l) {
    pen_ = l;
    penKnown_ = true;
  }
  void cursorUnknown() { row_ = col_ = -1; }
  const Look& pen() const { return pen_; }
  bool penKnown() const { return penKnown_; }

  // capWith(cap, a, b), worked out once: a frame asks for the same few
  // moves and colours again and again, and terminfo takes thousands of
  // instructions for each. `cap` is one of caps().
  std::string with(const char* cap, int a, int b = 0) const;

  // The cheapest way from the cursor to (row, col).
  std::string moveBytes(int row, int col) const;
  void moveTo(int row, int col) { moveTo(row, col, moveBytes(row, col)); }
  // With the move's bytes, moveBytes(row, col), already at hand.
  void moveTo(int row, int col, const std::string& move) { out_ += move, row_ = row, col_ = col; }
  void setPen(const Look& want);
  // A cell's bytes at the cursor, which then steps right; at the last
  // column of a `width`-wide terminal its column becomes unknown.
  void put(const std::string& text, int width);
  // `count` copies of an ASCII character: one written, the rest repeated by the terminal.
  void repeat(char ch, int count, int width);
  // Blanks in the pen's background from the cursor, which does not move.
  void eraseChars(int count);
  void eraseLine();
  void clearScreen();  // homes the cursor
  void raw(const std::string& bytes) { out_ += bytes; }
  // Puts what was written since the last take() between a save of the
  // cursor, which was at (row, col) in `pen`, and its restore.
  void aroundSaved(int row, int col, const Look& pen) {
    out_ = caps_.sc + out_ + caps_.rc;
    row_ = row, col_ = col;
    pen_ = pen;
    penKnown_ = true;
  }

  std::string take() {
    acsSwitched_ = false;
    return std::exchange(out_, {});
  }
  // Whether the line-drawing set went on or off since the last take():
  // whether a restore of the cursor brings the set back differs between terminals.
  bool acsSwitched() const { return acsSwitched_; }
  int row() const { return row_; }
  int col() const { return col_; }

 private:
  // The shortest relative move by `by` cells, false where there is none.
  bool stepBytes(int by, const std::string& one, const char* counted, std::string& out) const;

  TermCaps caps_;
  using WithKey = std::tuple<const char*, int, int>;
  struct WithHash {
    size_t operator()(const WithKey& k) const {
      return std::hash<const void*>()(std::get<0>(k)) ^ (static_cast<size_t>(std::get<1>(k)) * 0x9E3779B97F4A7C15u) ^
             (static_cast<size_t>(std::get<2>(k)) << 17);
    }
  };
  mutable std::unordered_map<WithKey, std::string, WithHash> withs_;
  std::string out_;
  Look pen_{};
  bool penKnown_ = false;
  bool acsSwitched_ = false;
  int row_ = -1, col_ = -1;  // col -1 with a known row: a wrap is pending
};

// Joins neighbouring "CSI ... m" sequences into one.
std::string joinSgr(const std::string& s);

}  // namespace kelvor
