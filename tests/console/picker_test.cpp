/*
 * Runs pickFromList on a simulated machine and checks what it returns, how often the bell rang,
 * and which characters, attributes and cursor position it leaves on page 0. The tests go through
 * pick(), which queues the keys before it makes the call; attrsOf() then reads an entry's cells
 * back for comparison with normalStyle() or a solid bar. Results are 1-based, with 0 for Esc,
 * while attrsOf() and the video cells count from 0.
 */
#include "console/picker.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/test_support.h"

namespace kelvor {
namespace {

using test::SimMachine;

// Letter and bar both default to 0x4E, so an entry's first cell looks the same in either style;
// only the cells after it, 0x17 or 0x4E, tell whether the entry lies in the bar.
constexpr uint8_t kNormal = 0x17, kHigh = 0x4E;
// Entry 1 of the administrator menu goes at 0-based (10, 6).
constexpr int kRow = 10, kCol = 6;

// Each entry is padded to 18 characters, the width the tests read back, and the first letters E,
// S, X and R differ.
const std::vector<std::string> kAdminMenu = {"Exit to MAIN      ", "Shell to DOS      ", "Xit to DOS        ",
                                             "Return to Admin   "};

std::vector<std::string> programMenu() {
  std::vector<std::string> e = {"Accounts", "Backup", "Compiler", "Database", "Editor"};
  for (auto& s : e) s.resize(25, ' ');
  // Five names grow to nine entries, so entry 6 is the first one whose letter is a space.
  e.resize(9, std::string(25, ' '));
  return e;
}

int pick(SimMachine& sm, const std::vector<std::string>& entries, std::vector<KeyCode> keys, uint8_t letter = kHigh,
         uint8_t bar = kHigh) {
  for (KeyCode k : keys) sm.m.pushKey(k);
  return pickFromList(sm.m, entries, kRow, kCol, kNormal, letter, bar);
}

// Attributes of entry i (0-based) as drawn.
std::vector<uint8_t> attrsOf(const SimMachine& sm, int i, size_t width) {
  std::vector<uint8_t> a;
  for (size_t c = 0; c < width; ++c) a.push_back(sm.m.video.at(0, kRow + i, kCol + static_cast<int>(c)).attr);
  return a;
}

std::vector<uint8_t> normalStyle(size_t width, uint8_t first) {
  std::vector<uint8_t> a(width, kNormal);
  a[0] = first;
  return a;
}

struct PickCase {
  const char* name;
  std::vector<KeyCode> keys;
  int result;
  int bells;
};

TEST(Picker, AdministratorMenuKeys) {
  const PickCase cases[] = {
      {"lower-case letter chooses at once", {'x'}, 3, 0},
      {"upper-case letter chooses at once", {'X'}, 3, 0},
      {"letter of another entry", {'s'}, 2, 0},
      {"Enter at once", {key::Enter}, 1, 0},
      {"Down Down Enter", {key::Down, key::Down, key::Enter}, 3, 0},
      {"Up at entry 1 beeps and stays", {key::Up, key::Enter}, 1, 1},
      {"Down at the last entry beeps", {key::End, key::Down, key::Enter}, 4, 1},
      {"Home at entry 1 beeps", {key::Home, key::Down, key::Home, key::Enter}, 1, 1},
      {"End at the last entry beeps", {key::End, key::End, key::Enter}, 4, 1},
      {"unknown letter beeps", {'q', key::Enter}, 1, 1},
      {"letter after moving", {key::End, 'e'}, 1, 0},
      {"Esc", {key::Esc}, 0, 0},
      {"Esc after moving", {key::Down, key::Esc}, 0, 0},
  };
  // A bell marks a key that changes nothing: in Home, Down, Home only the first Home rings, as the
  // second has entry 2 to leave.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SimMachine sm;
    EXPECT_EQ(pick(sm, kAdminMenu, c.keys), c.result);
    EXPECT_EQ(sm.backend.bells, c.bells);
    EXPECT_TRUE(sm.m.keys.empty());
  }
}

TEST(Picker, ChosenEntryInBarOthersWithLetter) {
  SimMachine sm;
  ASSERT_EQ(pick(sm, kAdminMenu, {key::Down, key::Down, key::Enter}), 3);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(sm.row(kRow + i + 1).substr(kCol, 18), kAdminMenu[i]);
    EXPECT_EQ(attrsOf(sm, i, 18), i == 2 ? std::vector<uint8_t>(18, kHigh) : normalStyle(18, kHigh));
  }
  // The cursor stays just after the chosen entry.
  EXPECT_EQ(sm.m.video.row, kRow + 2);
  EXPECT_EQ(sm.m.video.col, kCol + 18);
}

TEST(Picker, WaitsWithCursorAfterBarAndEscLeavesNoBar) {
  SimMachine sm;
  int seenRow = -1, seenCol = -1;
  std::vector<uint8_t> barWhileWaiting;
  sm.backend.script = [&](Machine& m) {
    // Only the first call, made once the queued Down is used up, records the screen; its Esc then
    // ends the wait.
    if (seenRow >= 0) return;
    seenRow = m.video.row;
    seenCol = m.video.col;
    barWhileWaiting = attrsOf(sm, 1, 18);
    m.pushKey(key::Esc);
  };
  EXPECT_EQ(pick(sm, kAdminMenu, {key::Down}), 0);
  EXPECT_EQ(seenRow, kRow + 1);
  EXPECT_EQ(seenCol, kCol + 18);
  EXPECT_EQ(barWhileWaiting, std::vector<uint8_t>(18, kHigh));
  // After Esc the entry that held the bar is back in normal style too, though the cursor stays
  // beside it.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(attrsOf(sm, i, 18), normalStyle(18, kHigh)) << i;
  EXPECT_EQ(sm.m.video.row, kRow + 1);
  EXPECT_EQ(sm.m.video.col, kCol + 18);
}

TEST(Picker, BlankProgramEntriesTakeTheSpaceBar) {
  SimMachine sm;
  EXPECT_EQ(pick(sm, programMenu(), {' '}), 6);
  SimMachine other;
  EXPECT_EQ(pick(other, programMenu(), {'z', 'd'}), 4);
  EXPECT_EQ(other.backend.bells, 1);
}

// The bar stands on entry 3, itself a match for 'A' since case is ignored, yet entry 1 is
// returned.
TEST(Picker, RepeatedLetterChoosesTheUpperEntry) {
  SimMachine sm;
  EXPECT_EQ(pick(sm, {"Alpha", "Beta", "alpha too"}, {key::End, 'A'}), 1);
}

TEST(Picker, LetterModeOff) {
  std::vector<std::string> many(26, "Entry");
  std::vector<std::string> withEmpty = {"Exit", "", "Xit"};
  struct Case {
    const char* name;
    std::vector<std::string> entries;
    uint8_t letterAttr;
  } cases[] = {
      {"letter attribute 0", kAdminMenu, 0},
      {"more than 25 entries", many, kHigh},
      {"an empty entry", withEmpty, kHigh},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SimMachine sm;
    // With letters on, 'e' would choose entry 1 at once; here both letters ring and only Esc ends
    // the call.
    EXPECT_EQ(pick(sm, c.entries, {'e', 'x', key::Esc}, c.letterAttr), 0);
    EXPECT_EQ(sm.backend.bells, 2);
    EXPECT_EQ(sm.m.video.at(0, kRow, kCol).attr, kNormal);
  }
}

TEST(Picker, EmptyEntryIsNotDrawnAndOneLetterEntryIsItsLetter) {
  SimMachine sm;
  sm.m.video.at(0, kRow + 1, kCol) = Cell{'#', 0x70};
  EXPECT_EQ(pick(sm, {"Exit", "", "Xit"}, {key::Down, key::Down, key::Enter}, kHigh), 3);
  EXPECT_EQ(sm.m.video.at(0, kRow + 1, kCol), (Cell{'#', 0x70}));

  SimMachine one;
  EXPECT_EQ(pick(one, {"A", "B"}, {key::Down, key::Enter}, 0x1C), 2);
  EXPECT_EQ(one.m.video.at(0, kRow, kCol), (Cell{'A', 0x1C}));
  EXPECT_EQ(one.m.video.at(0, kRow, kCol + 1), Cell{});  // untouched
}

// A bar value below 0x10 has background 0, so its low three bits become the background: 14 & 7 = 6
// shows as 0x60, without the bright bit, which would mean blink there. 0x4E and 0x10 already have
// a background and pass unchanged.
TEST(Picker, BareForegroundBarBecomesBlackOnThatColour) {
  const struct { uint8_t given, shown; } cases[] = {{14, 0x60}, {7, 0x70}, {0x4E, 0x4E}, {0x10, 0x10}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.given));
    SimMachine sm;
    ASSERT_EQ(pick(sm, kAdminMenu, {key::Enter}, kHigh, c.given), 1);
    EXPECT_EQ(attrsOf(sm, 0, 18), std::vector<uint8_t>(18, c.shown));
  }
}

TEST(Picker, EachCallStartsOnEntryOne) {
  SimMachine sm;
  ASSERT_EQ(pick(sm, kAdminMenu, {key::End, key::Enter}), 4);
  EXPECT_EQ(pick(sm, kAdminMenu, {key::Enter}), 1);
}

}  // namespace
}  // namespace kelvor
