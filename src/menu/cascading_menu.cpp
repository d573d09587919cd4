#include "menu/cascading_menu.h"

#include <vector>

#include "console/picker.h"
#include "console/screen.h"
#include "menu/launcher.h"
#include "session/main_screen.h"

namespace kelvor {

namespace {

const std::string kBlankTitle(25, ' ');
constexpr size_t kDeepest = 3;  // keys have at most four digits

bool opensSubMenu(const CatalogueEntry& e) { return e.directory.compare(0, 4, "NEXT") == 0; }

// The pages 1-3 hold the screen from before the box of that depth.
void saveLevel(Machine& m, size_t depth) {
  if (depth < 1 || depth > kDeepest) return;
  gotoRC(m.video, 1, 1);
  saveScreen(m, static_cast<int>(depth));
}

void restoreLevel(Machine& m, size_t depth) {
  if (depth < 1 || depth > kDeepest) return;
  gotoRC(m.video, 1, 1);
  restoreScreen(m, static_cast<int>(depth));
}

int drawAndPick(Kelvor& k, const MenuState& s) {
  const Config& c = k.config;
  MenuBox b = menuBoxAt(s.menuPath.size());
  drawBox(k.m, b.top, b.left, b.top + 10, b.left + 26, 4, c.boxAttr, c.plainAttr);
  std::vector<std::string> titles;
  for (const CatalogueEntry& e : s.itemTable) titles.push_back(e.title);
  auto high = static_cast<uint8_t>(c.highlightAttr);
  // A menu left open logs no one off by itself: where the main screen would
  // log off an idle user, it goes back to the main screen, which then does.
  PickOptions options;
  options.idleMinutes = c.securityMode > 1 ? kMainScreenIdleMinutes : 0;
  return pickFromList(k.m, titles, b.top, b.left, static_cast<uint8_t>(c.boxAttr), high, high, options);
}

}  // namespace

MenuBox menuBoxAt(size_t depth) {
  switch (depth) {
    case 1: return {12, 22};
    case 2: return {8, 34};
    case 3: return {12, 46};
    default: return {8, 10};
  }
}

void loadMenuLevel(Kelvor& k, MenuState& s) {
  for (int d = 1; d <= 9; ++d) {
    CatalogueEntry& row = s.itemTable[static_cast<size_t>(d - 1)];
    std::optional<CatalogueEntry> e = lookUpEntry(k, s.menuPath + static_cast<char>('0' + d));
    // A blank row keeps its other fields; they are never used.
    if (e && entryVisible(*e, k.session.userLevel)) {
      row = *e;
    } else {
      row.title = kBlankTitle;
    }
  }
}

Flow runMenu(Kelvor& k, MenuState& s) {
  s.menuPath.clear();
  for (;;) {
    if (s.cameBack) {
      s.cameBack = false;
    } else {
      saveLevel(k.m, s.menuPath.size());
    }
    // Loads and draws this level until a choice leaves it.
    for (;;) {
      loadMenuLevel(k, s);
      int d = drawAndPick(k, s);
      if (d == kPickIdle) return Flow::MainScreenAndMenu;
      if (d == 0) {
        restoreLevel(k.m, s.menuPath.size());
        s.cameBack = true;
        if (s.menuPath.empty()) return Flow::MainScreenAndMenu;
        s.menuPath.pop_back();
        break;
      }
      s.selectedItem = d;
      const CatalogueEntry& row = s.itemTable[static_cast<size_t>(d - 1)];
      // A sub-menu below the deepest level has no keys, page or place: it is refused like a blank line.
      if (row.title == kBlankTitle || (opensSubMenu(row) && s.menuPath.size() == kDeepest)) continue;
      s.menuPath += static_cast<char>('0' + d);
      if (opensSubMenu(row)) break;
      stopMainClock(k);
      if (std::optional<Flow> f = launchProgram(k, s)) return *f;
      startMainClock(k);
      return Flow::MainScreenAndMenu;
    }
  }
}

}  // namespace kelvor
