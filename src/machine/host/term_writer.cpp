/*
 * Collects in out_ the moves, pen changes, text and erases of a frame, while row_, col_ and pen_
 * model what the terminal will hold after them. loadCaps reads the current terminfo entry into a
 * TermCaps; moveBytes then compares the moves it offers by length, and setPen works out the step
 * from the old pen to the new. The bytes wait until take() hands them to the caller. Model and
 * bytes must change together, since later moves and pens are worked out from the model.
 */
#include "machine/host/term_writer.h"

#include <term.h>  // after curses.h

#include <cctype>
#include <cstring>

namespace kelvor {

namespace {

// tigetstr answers null for a capability the entry lacks and (char*)-1 for a name that is no
// string capability.
bool present(const char* s) { return s && s != reinterpret_cast<const char*>(-1); }

// Padding ("$<5>") is for terminals that need time; the ones that do not
// ignore it, and curses leaves it out for terminals with flow control.
std::string withoutPadding(const char* s) {
  std::string r;
  if (!present(s)) return r;
  for (const char* p = s; *p; ++p) {
    // p lands on the '>' and the loop steps past it: "a$<5>b" gives "ab". A "$<" that is never
    // closed is copied as it stands.
    if (p[0] == '$' && p[1] == '<') {
      const char* q = p + 2;
      while (*q && (std::isdigit(static_cast<unsigned char>(*q)) || *q == '.' || *q == '*' || *q == '/')) ++q;
      if (*q == '>') {
        p = q;
        continue;
      }
    }
    r += *p;
  }
  return r;
}

std::string str(const char* name) { return withoutPadding(tigetstr(name)); }

// The string stays raw, padding included, because tiparm still has to expand it; capWith strips
// the padding from the result. The pointer is into terminfo's own storage.
const char* param(const char* name) {
  const char* s = tigetstr(name);
  return present(s) ? s : nullptr;
}

bool flag(const char* name) { return tigetflag(name) > 0; }

std::string times(const std::string& s, int n) {
  std::string r;
  for (int i = 0; i < n; ++i) r += s;
  return r;
}

// On equal lengths the earlier candidate stays.
void keepShorter(std::string& best, bool& have, const std::string& candidate) {
  if (!have || candidate.size() < best.size()) {
    best = candidate;
    have = true;
  }
}

constexpr int kMostRepeats = 8;  // beyond that the counted form is always shorter

}  // namespace

TermCaps loadCaps(const char* name) {
  TermCaps c;
  c.sgr0 = str("sgr0");
  c.bold = str("bold");
  c.blink = str("blink");
  c.rev = str("rev");
  c.smacs = str("smacs");
  c.rmacs = str("rmacs");
  c.clear = str("clear");
  c.el = str("el");
  c.cr = str("cr");
  c.cub1 = str("cub1");
  c.cuf1 = str("cuf1");
  c.cuu1 = str("cuu1");
  c.cud1 = str("cud1");
  c.sc = str("sc");
  c.rc = str("rc");
  c.cup = param("cup");
  c.hpa = param("hpa");
  c.vpa = param("vpa");
  c.cuf = param("cuf");
  c.cub = param("cub");
  c.cuu = param("cuu");
  c.cud = param("cud");
  c.ech = param("ech");
  c.rep = param("rep");
  c.setaf = param("setaf");
  c.setab = param("setab");
  c.csr = param("csr");
  c.op = param("op");
  c.bce = flag("bce");
  c.am = flag("am");
  c.xenl = flag("xenl");
  // tmux fills erased cells with the current background and knows ECH,
  // though its entries say neither (GNU screen, whose entries tmux once
  // used, does so only with its bce option: "screen" promises nothing).
  if (name && std::strncmp(name, "tmux", 4) == 0) {
    c.bce = true;
    if (!c.ech) c.ech = "\x1b[%p1%dX";
  }
  return c;
}

std::string capWith(const char* cap, int a, int b) {
  if (!cap) return {};
  return withoutPadding(tiparm(cap, a, b));
}

// ESC[m ESC[1m, with no byte between them, becomes ESC[0;1m: an empty parameter list means 0 and
// has to be spelt out once joined. A lone sequence goes out as it was written, and any other byte
// ends the run, so the order of the output is kept.
std::string joinSgr(const std::string& s) {
  std::string r;
  std::string params, first;
  int joined = 0;
  auto flush = [&] {
    if (joined == 1) r += first;
    if (joined > 1) r += "\x1b[" + params + "m";
    joined = 0;
  };
  for (size_t i = 0; i < s.size();) {
    if (s[i] == '\x1b' && i + 1 < s.size() && s[i + 1] == '[') {
      size_t j = i + 2;
      while (j < s.size() && (std::isdigit(static_cast<unsigned char>(s[j])) || s[j] == ';')) ++j;
      if (j < s.size() && s[j] == 'm') {
        std::string p = s.substr(i + 2, j - i - 2);
        if (p.empty()) p = "0";
        if (joined == 0) {
          params = p;
          first = s.substr(i, j + 1 - i);
        } else {
          params += ";" + p;
        }
        ++joined;
        i = j + 1;
        continue;
      }
    }
    flush();
    r += s[i++];
  }
  flush();
  return r;
}

std::string TermWriter::with(const char* cap, int a, int b) const {
  if (!cap) return {};
  const auto key = std::make_tuple(cap, a, b);
  if (auto it = withs_.find(key); it != withs_.end()) return it->second;
  // Results are returned by value, so emptying the table leaves no caller with a dangling string.
  if (withs_.size() >= 4096) withs_.clear();
  return withs_.emplace(key, capWith(cap, a, b)).first->second;
}

// `by` is at least 1. On false `out` is untouched; on true it is overwritten, not appended to.
bool TermWriter::stepBytes(int by, const std::string& one, const char* counted, std::string& out) const {
  bool have = false;
  if (!one.empty() && by <= kMostRepeats) keepShorter(out, have, times(one, by));
  if (counted) keepShorter(out, have, with(counted, by));
  return have;
}

// Weighs cup against relative moves, carriage return and hpa, each with the vertical part added.
// On an xterm-like terminal, going from (5,10) to (5,12) costs 7 bytes with cup, 6 with two cuf1
// and 4 with ESC[2C, which wins. An unknown column rules out the relative horizontal steps, not cr
// or hpa.
std::string TermWriter::moveBytes(int row, int col) const {
  if (row == row_ && col == col_) return {};
  std::string best = with(caps_.cup, row, col);
  bool have = caps_.cup != nullptr;
  if (row_ < 0) return best;  // nowhere known: only an absolute move

  std::string vertical;
  if (row > row_ && !stepBytes(row - row_, caps_.cud1, caps_.cud, vertical)) return best;
  if (row < row_ && !stepBytes(row_ - row, caps_.cuu1, caps_.cuu, vertical)) return best;
  if (row != row_ && caps_.vpa) {
    bool h = true;
    keepShorter(vertical, h, with(caps_.vpa, row));
  }
  // The horizontal part first: from a pending wrap only a carriage return
  // or an absolute column is sure.
  std::string s;
  if (col_ >= 0 && col == col_) keepShorter(best, have, vertical);
  if (col_ >= 0 && col > col_ && stepBytes(col - col_, caps_.cuf1, caps_.cuf, s)) keepShorter(best, have, s + vertical);
  s.clear();
  if (col_ >= 0 && col < col_ && stepBytes(col_ - col, caps_.cub1, caps_.cub, s)) keepShorter(best, have, s + vertical);
  // For column 0 the next test skips stepBytes and uses s as it is, so a leftover step must not
  // remain in it.
  s.clear();
  if (!caps_.cr.empty() && (col == 0 || stepBytes(col, caps_.cuf1, caps_.cuf, s)))
    keepShorter(best, have, caps_.cr + s + vertical);
  if (caps_.hpa) keepShorter(best, have, with(caps_.hpa, col) + vertical);
  return best;
}

// The capabilities used here have no separate "off" for bold, blink or reverse, so dropping one
// means sgr0 and then sending again whatever is still wanted. `cur` follows the pen through those
// resets.
void TermWriter::setPen(const Look& want) {
  if (penKnown_ && pen_ == want) return;
  std::string s;
  Look cur = pen_;
  constexpr attr_t kOff = A_BOLD | A_BLINK | A_REVERSE;
  bool acsStuck = (cur.attrs & A_ALTCHARSET) && !(want.attrs & A_ALTCHARSET) && caps_.rmacs.empty();
  bool toDefault = (want.fg < 0 && cur.fg >= 0) || (want.bg < 0 && cur.bg >= 0);
  if (!penKnown_ || (cur.attrs & kOff & ~want.attrs) || acsStuck || (toDefault && !caps_.op)) {
    s += caps_.sgr0;
    bool acsMaybe = !penKnown_ || (cur.attrs & A_ALTCHARSET);
    // Many entries' sgr0 already contains rmacs; it is added only where it does not.
    if (acsMaybe && !caps_.rmacs.empty() && caps_.sgr0.find(caps_.rmacs) == std::string::npos) s += caps_.rmacs;
    cur = Look{};
  } else if (toDefault) {
    s += with(caps_.op, 0);
    // op resets both colours: going from 7 on 1 to 7 on the default background sends op, then
    // setaf 7 again below.
    cur.fg = cur.bg = -1;
  }
  // Compared with pen_, since cur may just have been reset.
  if (!penKnown_ || ((want.attrs ^ pen_.attrs) & A_ALTCHARSET)) acsSwitched_ = true;
  attr_t on = want.attrs & ~cur.attrs;
  if (on & A_BOLD) s += caps_.bold;
  if (on & A_BLINK) s += caps_.blink;
  if (on & A_REVERSE) s += caps_.rev;
  if ((want.attrs ^ cur.attrs) & A_ALTCHARSET) s += (want.attrs & A_ALTCHARSET) ? caps_.smacs : caps_.rmacs;
  if (want.fg >= 0 && want.fg != cur.fg) s += with(caps_.setaf, want.fg);
  if (want.bg >= 0 && want.bg != cur.bg) s += with(caps_.setab, want.bg);
  out_ += joinSgr(s);
  pen_ = want;
  penKnown_ = true;
}

void TermWriter::put(const std::string& text, int width) {
  out_ += text;
  if (col_ < 0) {
    row_ = -1;  // written where the cursor was not known
    return;
  }
  if (++col_ < width) return;
  if (caps_.am && caps_.xenl) {
    col_ = -1;  // a wrap is pending: how a move from here goes differs between terminals
  } else if (caps_.am) {
    // The terminal has already wrapped, and may have scrolled.
    row_ = col_ = -1;
  } else {
    // Without automatic margins the cursor stays on the last column.
    col_ = width - 1;
  }
}

// A count above 1 needs a terminal with rep, as with() gives nothing without it. The column moves
// count - 1 here and the empty put() makes the last step, so the margin rules apply once: 5 copies
// from column 10 end at 15.
void TermWriter::repeat(char ch, int count, int width) {
  std::string s = with(caps_.rep, static_cast<unsigned char>(ch), count);
  if (count > 1) {
    out_ += s;
    if (col_ >= 0) col_ += count - 1;
    put("", width);
  } else {
    put(std::string(1, ch), width);
  }
}

void TermWriter::eraseChars(int count) { out_ += with(caps_.ech, count); }

void TermWriter::eraseLine() { out_ += caps_.el; }

void TermWriter::clearScreen() {
  out_ += caps_.clear;
  row_ = col_ = 0;
}

}  // namespace kelvor
