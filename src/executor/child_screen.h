// The child's terminal: libvterm reads what the child writes, and its state
// layer puts the cells straight into the top rows of page 0 (the rows below
// them are never touched); the cursor is page 0's cursor. The terminal's
// answers and the encoded keys go to `toChild`.
#pragma once
#include <vterm.h>

#include <string>
#include <string_view>
#include <vector>
#include "machine/machine.h"

namespace kelvor {

class ChildScreen {
 public:
  // A blank terminal of `rows` rows of 80 columns; page 0 shows it at once.
  // With `fastText` off every byte goes through libvterm (the yardstick of
  // the tests for the fast path).
  ChildScreen(Machine& m, int rows, std::string& toChild, bool fastText = true);
  ~ChildScreen();
  ChildScreen(const ChildScreen&) = delete;
  ChildScreen& operator=(const ChildScreen&) = delete;

  // The child's output; page 0 shows it when this returns.
  void feed(std::string_view bytes);
  // A new number of rows. When the cursor's row would be cut off, the rows
  // scroll up so that it stays the last one.
  void resize(int rows);
  int rows() const { return rows_; }
  VTerm* vt() { return vt_; }

 private:
  // What the bytes so far have left the parser in, as far as plain text
  // cares: printable ASCII in the ground state, with ASCII in GL, no insert
  // mode, no left/right margins and no double-width lines, is put into the
  // cells here, and libvterm only moves its cursor past it. Anything this
  // does not follow for sure keeps every byte going through libvterm.
  struct Scanner {
    enum class State { Ground, Esc, EscInter, Csi, Str, StrEsc } state = State::Ground;
    int utf8Left = 0;      // continuation bytes still to come
    bool c1Lead = false;   // the character began with C2h
    bool broken = false;   // a character cut short by a control: libvterm shows it with the next text
    bool unsure = false;   // lost track (C1 controls and the like); until CAN, SUB or RIS
    bool odd = false;      // margins or double-width lines were asked for; until RIS
    bool insert = false;
    bool singleShift = false;
    int gl = 0;            // the G set in GL
    bool plainG[4] = {true, true, true, true};
    char inter = 0;        // first intermediate byte of an escape or CSI
    bool priv = false;     // CSI with a private marker
    bool osc = false;      // the string is an OSC, which BEL also ends
    int param = 0;         // the CSI parameter being read
    bool has4 = false, has69 = false;
    void step(unsigned char b);
    void reset();
    bool plainText() const {
      return state == State::Ground && utf8Left == 0 && !broken && !unsure && !odd && !insert && !singleShift && plainG[gl];
    }
  };

  static int putGlyph(VTermGlyphInfo* info, VTermPos pos, void* self);
  static int moveCursor(VTermPos pos, VTermPos old, int visible, void* self);
  static int moveRect(VTermRect dest, VTermRect src, void* self);
  static int erase(VTermRect rect, int selective, void* self);
  static int initPen(void* self);
  static int setPenAttr(VTermAttr attr, VTermValue* val, void* self);
  static int setTermProp(VTermProp prop, VTermValue* val, void* self);
  static int bell(void* self);
  static int resized(int rows, int cols, VTermPos* delta, void* self);
  static void output(const char* s, size_t len, void* self);
  void penChanged();
  void input(std::string_view bytes);

  Machine& m_;
  std::string& toChild_;
  bool fastText_;
  VTerm* vt_ = nullptr;
  VTermState* vs_ = nullptr;
  int rows_ = 0;
  // The pen: what libvterm last set, and the attribute bytes made of it.
  bool bold_ = false, blink_ = false, reverse_ = false;
  VTermColor fg_{}, bg_{};
  uint8_t penAttr_ = 7, eraseAttr_ = 7;
  std::vector<Cell> primary_;  // the normal screen while the alternate one is shown
  Scanner scan_;
};

}  // namespace kelvor
