// What a child writes, made fit for libvterm 0.1.4 and followed far enough
// to know where plain text may go straight into the cells.
#pragma once
#include <string>
#include <string_view>

namespace kelvor {

// Where the complete characters of `b` end: before a lead byte at the end
// whose continuation bytes have not all come.
size_t completeLength(std::string_view b);
// `b` as libvterm 0.1.4 can take it: a byte that is no part of a
// well-formed character becomes U+FFFD, and a C1 control written in UTF-8
// (U+0080 to U+009F) becomes its ESC form, which libvterm reads right (it
// moves the cursor off the screen for some of the others). Nothing is
// copied when all is well, as nearly always; else the result is in `store`.
std::string_view repaired(std::string_view b, std::string& store);

// What the bytes so far have left libvterm's parser in, as far as plain
// text cares. Printable ASCII in the ground state, with ASCII in GL, no
// insert mode, no origin mode, no left/right margins and no double-width
// lines, may go straight into the cells, libvterm only moving its cursor
// past it (plainText). Whatever this does not follow for sure keeps every
// byte going through libvterm: being wrong the other way round is safe.
struct OutputScanner {
  struct Charsets {
    int gl = 0;  // the G set in GL
    bool plain[4] = {true, true, true, true};
    bool operator==(const Charsets&) const = default;
  };
  enum class State { Ground, Esc, EscInter, Csi, Str, StrEsc } state = State::Ground;
  int utf8Left = 0;     // continuation bytes still to come
  bool unsure = false;  // lost track (a string ended oddly); until CAN, SUB or RIS
  bool odd = false;     // margins, origin mode, double-width lines, a doubtful restore; until RIS
  bool insert = false;
  bool singleShift = false;
  Charsets sets, saved;  // saved with the cursor
  char inter = 0;        // first intermediate byte of an escape or CSI
  bool priv = false;     // CSI with a private marker
  bool osc = false;      // the string is an OSC, which BEL also ends
  static constexpr int kParams = 16;  // as many as libvterm keeps
  int params[kParams] = {};
  int count = 0;         // parameters read, the one being read included
  bool digits = false;
  // True when the byte ends a repeat (REP, "CSI n b").
  bool step(unsigned char b);
  bool csiEnd(unsigned char final);
  void restore() { odd = odd || !(sets == saved); }  // libvterm may or may not restore the sets
  void reset() { *this = OutputScanner{}; }
  bool plainText() const {
    return state == State::Ground && utf8Left == 0 && !unsure && !odd && !insert && !singleShift &&
           sets.plain[sets.gl];
  }
};

}  // namespace kelvor
