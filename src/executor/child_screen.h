// The child's terminal: libvterm reads what the child writes, and its state
// layer puts the cells straight into the top rows of page 0 (the rows below
// them are never touched); the cursor is page 0's cursor. The terminal's
// answers and the encoded keys go to `toChild`.
#pragma once
#include <vterm.h>

#include <string>
#include <string_view>
#include <vector>
#include "executor/child_output.h"
#include "machine/machine.h"

namespace kelvor {

class ChildScreen {
 public:
  // A blank terminal of `rows` rows of 80 columns; page 0 shows it at once.
  // With `fastText` off every byte goes through libvterm, in the same
  // writes (the yardstick of the tests for the fast path).
  ChildScreen(Machine& m, int rows, std::string& toChild, bool fastText = true);
  ~ChildScreen();
  ChildScreen(const ChildScreen&) = delete;
  ChildScreen& operator=(const ChildScreen&) = delete;

  // The child's output, any bytes cut anywhere; page 0 shows it when this
  // returns. libvterm only gets what the scanner lets through.
  void feed(std::string_view bytes);
  // A new number of rows. When the cursor's row would be cut off, the rows
  // scroll up so that it stays the last one.
  void resize(int rows);
  int rows() const { return rows_; }
  VTerm* vt() { return vt_; }
  // A program drawn over what page 0 shows (a companion's box): switching to
  // the alternate screen keeps the cells instead of blanking them.
  void keepCellsOnAlternateScreen() { overlay_ = true; }
  // Such a program has left its alternate screen (and not gone back to it):
  // page 0 shows again what was below it.
  bool overlayLeft() const { return overlay_ && leftAlternate_; }

 private:
  static int putGlyph(VTermGlyphInfo* info, VTermPos pos, void* self);
  static int moveCursor(VTermPos pos, VTermPos old, int visible, void* self);
  static int moveRect(VTermRect dest, VTermRect src, void* self);
  static int erase(VTermRect rect, int selective, void* self);
  static int initPen(void* self);
  static int setPenAttr(VTermAttr attr, VTermValue* val, void* self);
  static int setTermProp(VTermProp prop, VTermValue* val, void* self);
  static int bell(void* self);
  static int resized(int rows, int cols, VTermPos* delta, void* self);
  static int setLineInfo(int row, const VTermLineInfo* now, const VTermLineInfo* before, void* self);
  static void output(const char* s, size_t len, void* self);
  void penChanged();
  void input(std::string_view bytes);
  size_t fastText(size_t from, size_t end);
  void keepCursorOnScreen();
  Cell* row(int r);
  void straighten();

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
  bool overlay_ = false;
  bool skipAltErase_ = false;   // the blanking that follows the switch is not done
  bool leftAlternate_ = false;  // the last switch was back to the normal screen
  int top_ = 0;                 // the row of page 0 that holds the child's first row
  bool resizing_ = false;
  OutputScanner scan_;
  ScannedOutput out_;
};

}  // namespace kelvor
