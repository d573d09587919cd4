/*
 * Edits a string of fixed length on the screen until an exit key is pressed. Each key is tried
 * first as an editing command, then as an exit key, and last as a character to type. The index
 * runs from 0 to the width, where the last value is the place after the final cell. Changes go
 * straight into the caller's string, so they remain whichever key ends the edit, Esc included.
 */
#include "console/field_editor.h"

#include <algorithm>

#include "system/services.h"

namespace kelvor {

namespace {

constexpr KeyCode kCtrlU = 21;

// The order is part of the interface, since editField answers the position: Esc is 0, F1 is 11 and
// Alt-F10 is 50.
constexpr std::array<KeyCode, 51> makeExitKeys() {
  std::array<KeyCode, 51> t{key::Esc,  key::Enter, key::CtrlEnter, key::Tab,   key::ShiftTab, key::Up,
                            key::Down, key::PgUp,  key::PgDn,      key::CtrlG, key::CtrlA};
  for (int n = 1; n <= 10; ++n) {
    t[10 + n] = key::f(n);
    t[20 + n] = key::shiftF(n);
    t[30 + n] = key::ctrlF(n);
    t[40 + n] = key::altF(n);
  }
  return t;
}

// Cursor shapes of the colour adapter, the only one emulated.
struct Shape {
  uint8_t start, end;
};
constexpr Shape kOverwriteShape{6, 7};
constexpr Shape kInsertShape{4, 7};
constexpr Shape kHiddenShape{11, 12};

void setShape(Video& v, Shape s) {
  v.cursorStart = s.start;
  v.cursorEnd = s.end;
}

}  // namespace

const std::array<KeyCode, 51> exitKeyTable = makeExitKeys();

int editField(Machine& m, std::string_view allowed, std::string& field, int row, int col, uint8_t attr, int page,
              int exitKeyCount, EditStart start) {
  Video& v = m.video;
  const int width = static_cast<int>(field.size());
  // Swaps foreground and background and clears the top bit: 0x17 becomes 0x71.
  const uint8_t colour = static_cast<uint8_t>(((attr << 4) | (attr >> 4)) & 0x7F);
  // Esc is counted on top of the number asked for: 5 searches six entries, while 0 or 51 searches
  // the whole table.
  const int counted = exitKeyCount >= 1 && exitKeyCount <= 50 ? exitKeyCount + 1 : 51;
  // A field of one cell (a level, a letter) is a choice: typing replaces it.
  const bool textEdit = start == EditStart::AfterTextInsert && width > 1;
  bool insert = textEdit;
  int index = textEdit ? static_cast<int>(field.find_last_not_of(' ') + 1) : 0;  // npos + 1 == 0

  scrollWindow(v, page, row - 1, col - 1, row - 1, col - 1 + width - 1, 0, colour);
  const int savedRow = v.row, savedCol = v.col;
  const Shape savedShape{v.cursorStart, v.cursorEnd};
  auto modeShape = [&] { return insert ? kInsertShape : kOverwriteShape; };
  // Teletype output keeps the field colour laid down by the clear.
  auto show = [&] {
    setShape(v, kHiddenShape);
    gotoRC(v, row, col);
    for (char ch : field) teletype(v, static_cast<uint8_t>(ch));
    gotoRC(v, row, col + index);
    setShape(v, modeShape());
  };
  auto blank = [&](int from, int to) {  // inclusive
    std::fill(field.begin() + from, field.begin() + to + 1, ' ');
  };
  // The blank added at the end keeps the length equal to the width, which all index checks rely
  // on.
  auto removeAt = [&](int i) {
    field.erase(static_cast<size_t>(i), 1);
    field.push_back(' ');
    show();
  };

  setShape(v, modeShape());
  show();
  for (;;) {
    gotoRC(v, row, col + index);
    KeyCode k = waitKey(m);
    switch (k) {
      case key::Insert:
        insert = !insert;
        setShape(v, modeShape());
        continue;
      case key::Delete:
        if (index < width) removeAt(index);
        continue;
      case key::Backspace:
        // Steps back first, so the character left of the cursor goes and the cursor follows it.
        if (index > 0) removeAt(--index);
        continue;
      case key::Left:
        if (index == 0) {
          m.beep();
        } else {
          --index;
        }
        continue;
      case key::Right:
        if (index == width) {
          m.beep();
        } else {
          ++index;
        }
        continue;
      case key::Home: index = 0; continue;
      case key::End:
        index = static_cast<int>(field.find_last_not_of(' ') + 1);  // npos + 1 == 0
        continue;
      case key::CtrlHome:
        if (width > 0) blank(0, width - 1);
        index = 0;
        show();
        continue;
      case key::CtrlEnd:
        if (index < width) blank(index, width - 1);
        show();
        continue;
      case key::CtrlBackspace:
        // The cell under the cursor is blanked too, and the cursor stays where it is; the limit
        // matters when it stands after the last cell.
        if (width > 0) blank(0, std::min(index, width - 1));
        show();
        continue;
      case kCtrlU:
        // Outside a text edit the key goes on to the checks below like any other code.
        if (!textEdit) break;
        if (width > 0) blank(0, width - 1);
        index = 0;
        insert = true;
        setShape(v, modeShape());
        show();
        continue;
      default: break;
    }

    auto exit = std::find(exitKeyTable.begin(), exitKeyTable.begin() + counted, k);
    if (exit != exitKeyTable.begin() + counted) {
      setShape(v, savedShape);
      v.row = savedRow;
      v.col = savedCol;
      return static_cast<int>(exit - exitKeyTable.begin());
    }

    char ch = static_cast<char>(k);
    // After the last cell nothing can be typed, in either mode.
    if (k < 32 || k > 127 || allowed.find(ch) == std::string_view::npos || index == width) {
      m.beep();
    } else if (!insert) {
      field[index] = ch;
      teletype(v, static_cast<uint8_t>(ch));
      ++index;
    } else if (field.back() != ' ') {
      m.beep();
    } else {
      // Copied from the end because the ranges overlap; a forward copy would repeat one character.
      std::copy_backward(field.begin() + index, field.end() - 1, field.end());
      field[index] = ch;
      show();
      ++index;
    }
  }
}

}  // namespace kelvor
