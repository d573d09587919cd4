/*
 * Runs the one-line field editor with prepared keys and checks the text, result, cursor, colours
 * and beeps. The Edit helper queues the keys, calls editField and, when the queue runs dry, notes
 * the cursor and types Esc, so every edit ends. Most tests are tables run through that helper;
 * those that need their own cells or cursor around the field set up a machine directly and end
 * with a queued exit key. The string passed in is both the starting text and the result, and its
 * length is the width of the field.
 */
#include "console/field_editor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"

namespace kelvor {
namespace {

using test::SimMachine;

// The launcher's parameter field.
const std::string kAllowed =
    std::string("0123456789") + '\\' + "/_'.,:-abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ";
// The editor takes positions counted from 1 and video memory counts from 0, hence the - 1 in the
// checks.
constexpr int kRow = 21, kCol = 12, kExitCount = 7;
constexpr uint8_t kTitleAttr = 0x1E;  // yellow on blue; the field shows blue on brown

// What the editor shows at its first wait for a key that was not queued;
// Esc is then typed to end the edit.
struct AtWait {
  // Stays -1 if the editor ended without waiting, which is how an exit key is told from one that
  // beeped.
  int index = -1;
  uint8_t shapeStart = 0, shapeEnd = 0;
};

// The whole edit happens in the constructor, so a test only reads the members afterwards.
struct Edit {
  SimMachine sm;
  std::string field;
  AtWait seen;
  int result = -2;

  Edit(std::string text, std::vector<KeyCode> keys, int exitCount = kExitCount,
       EditStart start = EditStart::FirstCellOverwrite)
      : field(std::move(text)) {
    for (KeyCode k : keys) sm.m.pushKey(k);
    sm.backend.script = [this](Machine& m) {
      // Keeps the first wait only, the state right after the queued keys.
      if (seen.index >= 0) return;
      EXPECT_EQ(m.video.row, kRow - 1);
      // The index is the cursor's distance from the first cell: with kCol 12, column 14 counted
      // from 0 gives 14 - 11 = 3, just after "ABC".
      seen = {m.video.col - (kCol - 1), m.video.cursorStart, m.video.cursorEnd};
      m.pushKey(key::Esc);
    };
    result = editField(sm.m, kAllowed, field, kRow, kCol, kTitleAttr, 0, exitCount, start);
  }
};

const std::string kAbc = "ABC       ";
const std::string kFull = "ABCDEFGHIJ";

// The index may stand one past the last cell, at 10 in this field. Ten Rights reach it and the
// eleventh beeps, and an eleventh 'z' is refused in the same way. Insert beeps on a full field
// because a character would have to fall off the end. Ctrl-Backspace blanks the cell under the
// cursor too and leaves the index where it is.
TEST(FieldEditor, EditingKeys) {
  const struct {
    const char* name;
    std::string before;
    std::vector<KeyCode> keys;
    std::string after;
    int index;
    int bells;
  } cases[] = {
      {"End goes past the last non-blank", kAbc, {key::End}, kAbc, 3, 0},
      {"typing at the end", kAbc, {key::End, 'D'}, "ABCD      ", 4, 0},
      {"End on a blank field", std::string(10, ' '), {key::End}, std::string(10, ' '), 0, 0},
      {"End on a full field", kFull, {key::End}, kFull, 10, 0},
      {"Home", kAbc, {key::End, key::Home}, kAbc, 0, 0},
      {"overwrite", kAbc, {'x', 'y'}, "xyC       ", 2, 0},
      {"insert", kAbc, {key::Right, key::Insert, 'x'}, "AxBC      ", 2, 0},
      {"insert toggled back to overwrite", kAbc, {key::Insert, key::Insert, 'x'}, "xBC       ", 1, 0},
      {"insert on a full field beeps", kFull, {key::Insert, 'x'}, kFull, 0, 1},
      {"Delete", kAbc, {key::Delete}, "BC        ", 0, 0},
      {"Delete at the end does nothing", kFull, {key::End, key::Delete}, kFull, 10, 0},
      {"Backspace", kAbc, {key::End, key::Backspace}, "AB        ", 2, 0},
      {"Backspace from the end of a full field", kFull, {key::End, key::Backspace}, "ABCDEFGHI ", 9, 0},
      {"Backspace at 0 does nothing", kAbc, {key::Backspace}, kAbc, 0, 0},
      {"Left at 0 beeps", kAbc, {key::Left}, kAbc, 0, 1},
      {"Left", kAbc, {key::End, key::Left}, kAbc, 2, 0},
      {"Right stops one past the last character", kAbc, std::vector<KeyCode>(11, key::Right), kAbc, 10, 1},
      {"the index never passes the width", kAbc, std::vector<KeyCode>(11, 'z'), "zzzzzzzzzz", 10, 1},
      {"Ctrl-Home", kAbc, {key::End, key::CtrlHome}, std::string(10, ' '), 0, 0},
      {"Ctrl-End", kAbc, {key::Right, key::CtrlEnd}, "A         ", 1, 0},
      {"Ctrl-Backspace blanks through the index", kAbc, {key::Right, key::CtrlBackspace}, "  C       ", 1, 0},
      {"Ctrl-Backspace past the end", kFull, {key::End, key::CtrlBackspace}, std::string(10, ' '), 10, 0},
      {"character not allowed", kAbc, {'*', '#'}, kAbc, 0, 2},
      {"case counts", kAbc, {'q', 'Q'}, "qQC       ", 2, 0},
      {"control and high characters", kAbc, {3, 0x82, key::CtrlG}, kAbc, 0, 3},
      {"other extended key", kAbc, {key::F1, key::shiftF(3)}, kAbc, 0, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Edit e(c.before, c.keys);
    EXPECT_EQ(e.result, 0);  // Esc keeps what was edited
    EXPECT_EQ(e.field, c.after);
    EXPECT_EQ(e.seen.index, c.index);
    EXPECT_EQ(e.sm.backend.bells, c.bells);
  }
}

// The result is the key's place in exitKeyTable, and the count is the highest place allowed: with
// 7, PgUp (7) ends the edit and PgDn (8) beeps. A count of 0 or less allows the whole table.
TEST(FieldEditor, ExitKeys) {
  const struct {
    int count;
    KeyCode k;
    int result;  // -1: the key beeps
  } cases[] = {
      {7, key::F1, -1},         {7, key::Tab, 3},         {7, key::PgDn, -1},       {7, key::Esc, 0},
      {7, key::Enter, 1},       {7, key::PgUp, 7},        {7, key::CtrlA, -1},      {1, key::CtrlEnter, -1},
      {1, key::Enter, 1},       {0, key::CtrlA, 10},      {0, key::CtrlG, 9},       {0, key::altF(10), 50},
      {-4, key::PgDn, 8},       {50, key::altF(10), 50},  {49, key::altF(10), -1},  {20, key::F10, 20},
      {20, key::shiftF(1), -1}, {30, key::ctrlF(10), -1}, {40, key::ctrlF(10), 40},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "count " << c.count << " key " << c.k);
    Edit e(kAbc, {c.k}, c.count);
    // After a beep the editor waits, the helper types Esc, and the result is Esc's 0. The index
    // below tells this from an Esc that was queued.
    EXPECT_EQ(e.result, c.result < 0 ? 0 : c.result);
    EXPECT_EQ(e.sm.backend.bells, c.result < 0 ? 1 : 0);
    EXPECT_EQ(e.seen.index, c.result < 0 ? 0 : -1);  // an exit key never waits again
  }
}

TEST(FieldEditor, FieldColourAndCells) {
  SimMachine sm;
  // Marks the cells just outside the ten of the field, to show that neither text nor colour spills
  // over.
  sm.m.video.at(0, kRow - 1, kCol - 2) = Cell{'<', 0x07};
  sm.m.video.at(0, kRow - 1, kCol + 9) = Cell{'>', 0x07};
  std::string field = kAbc;
  // End and 'D' give "ABCD", then 'z' is inserted at the first cell and moves the rest right.
  for (KeyCode k : {key::End, KeyCode('D'), key::Insert, key::Home, KeyCode('z'), key::Enter}) sm.m.pushKey(k);
  ASSERT_EQ(editField(sm.m, kAllowed, field, kRow, kCol, kTitleAttr, 0, kExitCount), 1);
  EXPECT_EQ(field, "zABCD     ");
  EXPECT_EQ(sm.row(kRow).substr(kCol - 2, 12), "<zABCD     >");
  // The title colour 0x1E with its halves swapped is 0xE1, and without the top bit 0x61: blue on
  // brown.
  for (int c = 0; c < 10; ++c) EXPECT_EQ(sm.m.video.at(0, kRow - 1, kCol - 1 + c).attr, 0x61) << c;
  EXPECT_EQ(sm.m.video.at(0, kRow - 1, kCol - 2).attr, 0x07);
  EXPECT_EQ(sm.m.video.at(0, kRow - 1, kCol + 9).attr, 0x07);
}

TEST(FieldEditor, ColourClearsBlinkBit) {
  SimMachine sm;
  std::string field = "A";
  sm.m.pushKey(key::Esc);
  // Swapped this is 0x9F. The top bit would make the field blink, so it is cleared, leaving 0x1F.
  editField(sm.m, kAllowed, field, 1, 1, 0xF9, 0, kExitCount);  // white on blue, blinking
  EXPECT_EQ(sm.m.video.at(0, 0, 0), (Cell{'A', 0x1F}));
}

TEST(FieldEditor, CursorShapeForTheModeAndPutBackOnExit) {
  Edit overwrite(kAbc, {});
  EXPECT_EQ(overwrite.seen.shapeStart, 6);
  EXPECT_EQ(overwrite.seen.shapeEnd, 7);
  Edit insert(kAbc, {key::Insert});
  EXPECT_EQ(insert.seen.shapeStart, 4);
  EXPECT_EQ(insert.seen.shapeEnd, 7);
  Edit shown(kAbc, {key::Insert, 'x'});  // showing the field hides the cursor, then puts the mode's shape back
  EXPECT_EQ(shown.seen.shapeStart, 4);

  SimMachine sm;
  // Values the editor does not use itself, so finding them afterwards proves that they were put
  // back.
  sm.m.video.row = 3;
  sm.m.video.col = 40;
  sm.m.video.cursorStart = 1;
  sm.m.video.cursorEnd = 2;
  std::string field = kAbc;
  for (KeyCode k : {key::Insert, KeyCode('x'), key::Tab}) sm.m.pushKey(k);
  ASSERT_EQ(editField(sm.m, kAllowed, field, kRow, kCol, kTitleAttr, 0, kExitCount), 3);
  EXPECT_EQ(sm.m.video.row, 3);
  EXPECT_EQ(sm.m.video.col, 40);
  EXPECT_EQ(sm.m.video.cursorStart, 1);
  EXPECT_EQ(sm.m.video.cursorEnd, 2);
}

// The administration program's edits start after the text, inserting; Ctrl-U
// clears; a one-cell field is still a choice that typing replaces.
TEST(FieldEditor, TextEditStartsAfterTheTextInserting) {
  // Control keys arrive as the letter's place in the alphabet, and U is the 21st.
  constexpr KeyCode kCtrlU = 21;
  const struct {
    // "Xemp W" is six characters, so the edit starts at index 6 and three typed letters end at 9.
    const char* name;
    std::string before;
    std::vector<KeyCode> keys;
    std::string after;
    int index;
  } cases[] = {
      {"typing adds after the text", "Xemp W    ", {'T', 'o', 'm'}, "Xemp WTom ", 9},
      {"Home then typing inserts", "Xemp W    ", {key::Home, 'T', 'o', 'm'}, "TomXemp W ", 3},
      {"Backspace takes the last character", kAbc, {key::Backspace}, "AB        ", 2},
      {"Ctrl-U clears and types anew", kAbc, {kCtrlU, 'Z'}, "Z         ", 1},
      {"Insert turns to overwrite", kAbc, {key::Home, key::Insert, 'Z'}, "ZBC       ", 1},
      {"a full field waits after its text", kFull, {}, kFull, 10},
      {"an empty field starts at its first cell", std::string(10, ' '), {'Q'}, "Q         ", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Edit e(c.before, c.keys, kExitCount, EditStart::AfterTextInsert);
    EXPECT_EQ(e.field, c.after);
    EXPECT_EQ(e.seen.index, c.index);
    EXPECT_EQ(e.sm.backend.bells, 0);
  }
  // Inserting after the text would leave no room in a one-cell field and '6' would only beep, so
  // here it must replace the '0'.
  SimMachine sm;
  std::string level = "0";
  for (KeyCode k : {KeyCode('6'), key::Enter}) sm.m.pushKey(k);
  ASSERT_EQ(editField(sm.m, "0123456789", level, kRow, kCol, kTitleAttr, 0, 2, EditStart::AfterTextInsert), 1);
  EXPECT_EQ(level, "6");
  // Kelvor's own fields keep their start: Ctrl-U is no key of theirs.
  Edit own(kAbc, {kCtrlU});
  EXPECT_EQ(own.field, kAbc);
  EXPECT_EQ(own.sm.backend.bells, 1);
}

// editField returns places in this table, so moving an entry changes what its callers see. F1 to
// F10 are 11 to 20, followed by the Shift, Ctrl and Alt sets of ten. Extended keys are negative
// scan codes: -84 is Shift-F1, -94 Ctrl-F1 and -113 Alt-F10.
TEST(FieldEditor, ExitKeyTableOrder) {
  EXPECT_EQ(exitKeyTable[0], key::Esc);
  EXPECT_EQ(exitKeyTable[8], key::PgDn);
  EXPECT_EQ(exitKeyTable[9], key::CtrlG);
  EXPECT_EQ(exitKeyTable[10], key::CtrlA);
  EXPECT_EQ(exitKeyTable[11], key::F1);
  EXPECT_EQ(exitKeyTable[21], -84);
  EXPECT_EQ(exitKeyTable[31], -94);
  EXPECT_EQ(exitKeyTable[50], -113);
}

}  // namespace
}  // namespace kelvor
