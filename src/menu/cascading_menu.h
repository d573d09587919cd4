// The cascading menu: up to four levels of nine catalogue entries, each level
// in a box lower right of the one before, Esc back down the staircase.
#pragma once
#include <array>
#include <string>
#include "menu/catalogue.h"
#include "session/kelvor.h"

namespace kelvor {

struct MenuState {
  std::array<CatalogueEntry, 9> itemTable;
  int selectedItem = 0;  // 1-9, the row last chosen
  std::string menuPath;  // one digit per open sub-menu
  bool cameBack = false;
};

// Top row and left column of the box of a depth.
struct MenuBox {
  int top, left;
};
MenuBox menuBoxAt(size_t depth);

// Loads the nine rows of the level on screen; absent and hidden entries get a blank title.
void loadMenuLevel(Kelvor& k, MenuState& s);
// Runs the menu from its first level until it leaves for the main screen.
Flow runMenu(Kelvor& k, MenuState& s);

}  // namespace kelvor
