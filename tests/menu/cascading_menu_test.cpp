#include "menu/cascading_menu.h"

#include <gtest/gtest.h>

#include <vector>

#include "menu/key_script.h"
#include "support/catalogue_fixture.h"
#include "support/test_support.h"

namespace kelvor {
namespace {

using test::programEntry;
using test::subMenuEntry;

struct OutOfKeys {};

constexpr uint8_t kBoxAttr = 0x1E, kHighAttr = 0x70;

// Runs the menu on typed keys; each time it waits for a key the screen and
// the path are taken down before the next key goes in.
struct Menu : ::testing::Test {
  Menu() {
    k.config.boxAttr = kBoxAttr;
    k.config.highlightAttr = kHighAttr;
    k.config.plainAttr = 7;
    k.config.titleAttr = 0x4F;
    backend.script = [this](Machine& mm) {
      shots.push_back(mm.video.pages[0]);
      paths.push_back(s.menuPath);
      if (next == keys.size()) throw OutOfKeys{};
      mm.pushKey(keys[next++]);
    };
    // A screen to come back to: every cell different from its neighbours.
    for (size_t i = 0; i < m.video.pages[0].size(); ++i)
      m.video.pages[0][i] = Cell{static_cast<uint8_t>('a' + i % 26), static_cast<uint8_t>(i % 251)};
  }
  Flow run(std::vector<KeyCode> typed) {
    keys = std::move(typed);
    return runMenu(k, s);
  }
  uint8_t ch(size_t shot, int row, int col) const { return shots[shot][(row - 1) * kCols + col - 1].ch; }
  uint8_t attr(size_t shot, int row, int col) const { return shots[shot][(row - 1) * kCols + col - 1].attr; }

  test::KeyScriptMachine km;
  test::TempDir& drive = km.drive;
  test::KeyScriptBackend& backend = km.backend;
  Machine& m = km.m;
  Kelvor k{m};
  MenuState s;
  std::vector<KeyCode> keys;
  size_t next = 0;
  std::vector<Page> shots;
  std::vector<std::string> paths;
};

TEST(MenuBox, PlacesByDepth) {
  struct Case {
    size_t depth;
    int top, left;
  };
  const Case cases[] = {{0, 8, 10}, {1, 12, 22}, {2, 8, 34}, {3, 12, 46}, {4, 8, 10}};
  for (const Case& c : cases) {
    EXPECT_EQ(menuBoxAt(c.depth).top, c.top) << c.depth;
    EXPECT_EQ(menuBoxAt(c.depth).left, c.left) << c.depth;
  }
}

TEST_F(Menu, ThreeLevelsDeepAndBackRestoreEachScreenCellForCell) {
  test::writeCatalogue(drive, {{1, subMenuEntry("Accounts")},
                               {2, programEntry("Backup", "C:\\UTIL\\", "BACKUP.EXE")},
                               {11, programEntry("Ledger", "C:\\LED\\", "LED.EXE")},
                               {13, subMenuEntry("Cash book")},
                               {131, programEntry("Daily", "C:\\DAY\\", "DAY.EXE")},
                               {132, subMenuEntry("Monthly")},
                               {1321, programEntry("Report", "C:\\REP\\", "REP.EXE")}});
  // Enter opens item 1, c item 13, m item 132; then Esc four times.
  EXPECT_EQ(run({key::Enter, 'c', 'm', key::Esc, key::Esc, key::Esc, key::Esc}), Flow::MainScreenAndMenu);
  ASSERT_EQ(shots.size(), 7u);
  EXPECT_EQ(paths, (std::vector<std::string>{"", "1", "13", "132", "13", "1", ""}));
  // Each box 11 rows by 27 columns at its place, entry 1 on its first inside cell under the bar.
  const int tops[] = {8, 12, 8, 12}, lefts[] = {10, 22, 34, 46};
  const char firsts[] = {'A', 'L', 'D', 'R'};
  for (size_t d = 0; d < 4; ++d) {
    SCOPED_TRACE(d);
    EXPECT_EQ(ch(d, tops[d], lefts[d]), 0xD5);
    EXPECT_EQ(ch(d, tops[d] + 10, lefts[d] + 26), 0xBE);
    EXPECT_EQ(attr(d, tops[d], lefts[d]), kBoxAttr);
    EXPECT_EQ(ch(d, tops[d] + 1, lefts[d] + 1), firsts[d]);
    EXPECT_EQ(attr(d, tops[d] + 1, lefts[d] + 2), kHighAttr);
    EXPECT_EQ(attr(d, tops[d] + 2, lefts[d] + 2), kBoxAttr);
  }
  // Esc shows each lower level exactly as it was, bar on entry 1.
  EXPECT_TRUE(shots[4] == shots[2]);
  EXPECT_TRUE(shots[5] == shots[1]);
  EXPECT_TRUE(shots[6] == shots[0]);
  EXPECT_TRUE(s.cameBack);
}

TEST_F(Menu, BlankLinesForAbsentAndHiddenEntriesOnlyRedrawTheLevel) {
  k.session.userLevel = "5";
  test::writeCatalogue(drive, {{1, programEntry("Accounts", "C:\\ACC\\", "ACC.EXE")},
                               {2, programEntry("Secret", "C:\\SEC\\", "SEC.EXE", "", "6")},
                               {3, programEntry("Calendar", "C:\\CAL\\", "CAL.EXE", "", "5")}});
  // Down to the hidden line; the space bar matches its blank first character.
  EXPECT_EQ(run({key::Down, key::Space, key::Esc}), Flow::MainScreenAndMenu);
  ASSERT_EQ(shots.size(), 3u);
  EXPECT_EQ(paths[2], "");
  EXPECT_EQ(s.selectedItem, 2);
  EXPECT_EQ(s.itemTable[1].title, std::string(25, ' '));
  EXPECT_EQ(s.itemTable[1].directory, "");  // a blank row keeps its other fields as they were
  EXPECT_EQ(s.itemTable[2].title.substr(0, 8), "Calendar");
  EXPECT_EQ(attr(2, 9, 12), kHighAttr);  // the bar is back on entry 1
  EXPECT_EQ(attr(2, 10, 12), kBoxAttr);
  EXPECT_EQ(ch(2, 10, 11), ' ');
  EXPECT_EQ(ch(2, 12, 11), ' ');  // entry 4, absent
  EXPECT_EQ(backend.bells, 0);
}

TEST_F(Menu, OnlyADirectoryStartingWithCapitalNextOpensASubMenu) {
  struct Case {
    const char* directory;
    bool opens;
  };
  const Case cases[] = {{"NEXT", true}, {"NEXTMENU", true}, {"next", false}, {"Next", false}, {"NEX", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.directory);
    shots.clear();
    paths.clear();
    next = 0;
    CatalogueEntry e = subMenuEntry("Tools");
    e.directory = c.directory;
    test::writeCatalogue(drive, {{1, e}});
    // A program entry goes to the launcher, which refuses the directory.
    EXPECT_EQ(run({key::Enter, key::Esc, key::Esc}), Flow::MainScreenAndMenu);
    // A sub-menu waits twice more (its Esc, then the first level's); the launcher goes back to the main screen.
    EXPECT_EQ(paths, c.opens ? (std::vector<std::string>{"", "1", ""}) : (std::vector<std::string>{""}));
  }
}

TEST_F(Menu, ASubMenuBelowTheDeepestLevelIsRefusedLikeABlankLine) {
  test::writeCatalogue(drive, {{1, subMenuEntry("One")},
                               {11, subMenuEntry("Two")},
                               {111, subMenuEntry("Three")},
                               {1112, subMenuEntry("Four")}});
  EXPECT_EQ(run({key::Enter, key::Enter, key::Enter, key::Down, key::Enter, key::Esc, key::Esc, key::Esc, key::Esc}),
            Flow::MainScreenAndMenu);
  EXPECT_EQ(paths, (std::vector<std::string>{"", "1", "11", "111", "111", "111", "11", "1", ""}));
  EXPECT_EQ(s.selectedItem, 2);
  EXPECT_TRUE(shots[5] == shots[3]);  // redrawn in place, bar on entry 1
}

TEST_F(Menu, StartsOnTheFirstLevelWhateverPathWasOpen) {
  test::writeCatalogue(drive, {{1, subMenuEntry("One")}, {12, programEntry("Deep", "C:\\D\\", "D.EXE")}});
  s.menuPath = "1";
  EXPECT_EQ(run({key::Esc}), Flow::MainScreenAndMenu);
  EXPECT_EQ(paths[0], "");
  EXPECT_EQ(ch(0, 9, 11), 'O');
}

TEST_F(Menu, AnEmptyLevelRedrawsOnEnterAndLeavesOnEsc) {
  test::writeCatalogue(drive, {});
  EXPECT_EQ(run({key::Enter, key::Esc}), Flow::MainScreenAndMenu);
  EXPECT_EQ(shots.size(), 2u);
  EXPECT_TRUE(shots[1] == shots[0]);
}

}  // namespace
}  // namespace kelvor
