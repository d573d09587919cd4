// What a child writes, made safe for libvterm 0.1.4 and followed far enough
// to know where plain text may go straight into the cells.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kelvor {

// A stretch of the scanner's output, up to `end`. Text is characters of
// one column each, no marks, that libvterm would print as they are:
// printable ASCII and well-formed UTF-8 (ASCII in GL, no single shift, no
// insert mode, no origin mode, no margins, no double-width lines): it may go
// straight into the cells. Settle ends in a cursor restore, which can put
// the cursor below a screen that has shrunk since the cursor was saved.
struct OutputPiece {
  enum class Kind : uint8_t { Text, Bytes, Settle };
  Kind kind;
  size_t end;
};

struct ScannedOutput {
  std::string bytes;
  std::vector<OutputPiece> pieces;
  void clear() {
    bytes.clear();
    pieces.clear();
  }
};

// Kelvor's own terminal parser in front of libvterm. Whatever a child
// writes, cut anywhere between reads, libvterm gets only complete items of
// forms it handles safely, written out afresh:
// - well-formed UTF-8: a malformed byte becomes U+FFFD, a character cut off
//   at the end waits for the rest; the C1 controls U+0080 to U+009F act as
//   their ESC forms;
// - a CSI with at most kArgs parameters and sub-parameters (the rest are
//   cut off), each at most kArgMax, with a leader and an intermediate byte
//   only of those libvterm reads; any other CSI is dropped;
// - the escape sequences libvterm reads, character sets designated only as
//   those it has (0, A, B); others are dropped;
// - of the strings (DCS, OSC, SOS, PM, APC) only a DCS asking for one of the
//   settings libvterm reports (DECRQSS), whole and ended by ST; every other
//   string is read to its end (ST, BEL, CAN, SUB or another escape sequence)
//   and dropped, at most kStringMax bytes of it kept meanwhile;
// - a repeat (REP) only after a printed character of a width of its own
//   (libvterm loops for ever on one of width 0);
// - at most kMarksMax combining marks on a character;
// - controls as they come (outside strings).
class OutputScanner {
 public:
  static constexpr int kArgs = 16;  // as many as libvterm has room for
  static constexpr int kArgMax = 9999;
  static constexpr size_t kStringMax = 16;
  static constexpr int kMarksMax = 16;

  // Appends what `in` makes to `out`.
  void scan(std::string_view in, ScannedOutput& out);
  bool plainText() const { return !insert_ && !odd_ && !shift_ && plain_[gl_]; }

 private:
  enum class State : uint8_t { Ground, Esc, Csi, Str, StrEsc };
  size_t text(std::string_view in, size_t i, ScannedOutput& out);
  void codePoint(char32_t c, ScannedOutput& out);
  void ground(char32_t c, ScannedOutput& out);
  void control(char32_t c, ScannedOutput& out);
  void print(char32_t c, ScannedOutput& out);
  void escape(char32_t c, ScannedOutput& out);
  void escapeEnd(char c, ScannedOutput& out);
  void csi(char32_t c, ScannedOutput& out);
  void csiEnd(char final, ScannedOutput& out);
  void string(char32_t c, ScannedOutput& out);
  void stringEnd(ScannedOutput& out);
  void resetTerminal();

  State state_ = State::Ground;
  // UTF-8: the character being read
  char32_t cp_ = 0;
  int need_ = 0;                               // continuation bytes still to come
  unsigned char lower_ = 0x80, upper_ = 0xBF;  // the range of the next one
  // An escape sequence or a CSI being read
  char inter_ = 0;
  bool bad_ = false;  // not of a form passed on: read to its end and dropped
  char leader_ = 0;
  int args_[kArgs] = {};   // -1: left out
  bool more_[kArgs] = {};  // followed by a sub-parameter
  int argc_ = 0;           // parameters ended by ';' or ':'
  int arg_ = -1;           // the one being read
  // A string being read
  bool keep_ = false;
  std::string str_;
  // What libvterm's terminal is in, as far as plain text and REP care
  int gl_ = 0;  // the G set in GL
  bool plain_[4] = {true, true, true, true};
  char shift_ = 0;  // a single shift (N or O) waiting for its character
  bool insert_ = false;
  bool odd_ = false;         // origin mode, margins, double-width lines: until a reset
  bool repeatable_ = false;  // the last character printed has a width
  int marks_ = 0;            // combining marks since the last character with a width
};

}  // namespace kelvor
