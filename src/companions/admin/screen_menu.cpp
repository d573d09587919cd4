#include "companions/admin/edits.h"
#include "companions/admin/full_screen.h"
#include "companions/admin/store.h"
#include "system/files.h"

namespace kelvor::admin {

namespace {

std::string entryLine(const Catalogue& c, int key) {
  std::string line = std::to_string(key % 10) + "  ";
  auto it = c.find(key);
  if (it == c.end()) return line + "(empty)";
  const CatalogueEntry& e = it->second;
  std::string title = trimRight(e.title);
  title.resize(26, ' ');
  line += title + "level " + (e.level.empty() ? std::string("0") : e.level) + "  ";
  return line + (isSubMenu(e) ? std::string("sub-menu >") : (e.directory + e.programFile).substr(0, 30));
}

void saveChanged(Ui& ui, Catalogue& c, const Catalogue& changed) {
  InstallationLock lock(ui.m);
  saveCatalogue(ui.m, changed);
  c = changed;
}

// Asks for the fields of an entry in turn; nothing when one is left with Esc.
std::optional<CatalogueEntry> editEntry(Ui& ui, CatalogueEntry e) {
  std::optional<std::string> title = askText(ui, "Title", trimRight(e.title), 25, printableChars());
  if (!title) return std::nullopt;
  e.title = *title;
  if (!isSubMenu(e)) {
    std::optional<std::string> dir = askText(ui, "Directory, like C:\\UTIL\\", e.directory, 25, printableChars());
    if (!dir) return std::nullopt;
    std::optional<std::string> prog = askText(ui, "Program file, like EDIT.COM", e.programFile, 12, printableChars());
    if (!prog) return std::nullopt;
    std::optional<std::string> params = askText(ui, "Parameters (*S* or %C in front change how it starts)",
                                                trimRight(e.parameters), 30, printableChars());
    if (!params) return std::nullopt;
    e.directory = *dir;
    e.programFile = *prog;
    e.parameters = *params;
  }
  std::optional<std::string> level = askText(ui, "Security level (0-9)", e.level, 1, "0123456789");
  if (!level) return std::nullopt;
  e.level = level->empty() ? "0" : *level;
  if (!isSubMenu(e)) {
    bool pause = askYesNo(ui, "Wait for a key after the program?", e.pauseAfter == "Y");
    bool ask = askYesNo(ui, "Let the user edit the parameters?", e.askParameters == "Y");
    CatalogueEntry p = programEntry(e.title, e.directory, e.programFile, e.parameters, e.level[0], pause, ask);
    return p;
  }
  return subMenuEntry(e.title, e.level[0]);
}

// Edits the entry and puts it at `key`; a refused entry is edited again as
// it was typed, until it is saved or Esc leaves.
void editAndPut(Ui& ui, Catalogue& c, int key, CatalogueEntry e) {
  while (std::optional<CatalogueEntry> edited = editEntry(ui, e)) {
    Catalogue changed = c;
    changed.erase(key);
    std::string problem = entryProblem(changed, key, *edited);
    if (problem.empty()) {
      changed[key] = *edited;
      return saveChanged(ui, c, changed);
    }
    showMessage(ui, problem);
    e = *edited;
  }
}

// What to do with an entry; answers the key of a sub-menu to open, or 0.
int changeEntry(Ui& ui, Catalogue& c, int key) {
  const CatalogueEntry e = c.at(key);
  std::vector<std::string> actions = {"Edit", "Move", "Remove"};
  if (isSubMenu(e)) actions.insert(actions.begin(), "Open");
  int a = chooseFromList(ui, actions, 8, 58);
  if (a == 0) return 0;
  const std::string& action = actions[static_cast<size_t>(a - 1)];
  if (action == "Open") return key;
  if (action == "Edit") {
    editAndPut(ui, c, key, e);
  } else if (action == "Move") {
    std::string typed;  // a refused key is offered again
    for (;;) {
      std::optional<std::string> to = askText(ui, "Move to the key (digits 1-9, like 31)", typed, 4, "123456789");
      if (!to || to->empty()) return 0;
      Catalogue changed = c;
      std::string problem = moveEntry(changed, key, menuKeyValue(*to));
      if (problem.empty()) return saveChanged(ui, c, changed), 0;
      showMessage(ui, problem);
      typed = *to;
    }
  } else if (askYesNo(ui, "Remove " + trimRight(e.title) + "?")) {
    Catalogue changed = c;
    std::string problem = removeEntry(changed, key);
    if (!problem.empty()) return showMessage(ui, problem), 0;
    saveChanged(ui, c, changed);
  }
  return 0;
}

void addEntry(Ui& ui, Catalogue& c, int key) {
  std::vector<std::string> kinds = {"Program"};
  if (keyDepth(key) < 4) kinds.push_back("Sub-menu");
  int kind = chooseFromList(ui, kinds, 8, 58);
  if (kind == 0) return;
  CatalogueEntry blank = kind == 2 ? subMenuEntry("", '0') : programEntry("", "C:\\", "", "", '0', false, false);
  editAndPut(ui, c, key, blank);
}

}  // namespace

void editMenu(Ui& ui) {
  Catalogue c = loadCatalogue(ui.m);
  int path = 0;   // the key of the sub-menu on screen; 0 for the first level
  int place = 1;  // the bar stays on the entry last worked on
  for (;;) {
    auto sub = c.find(path);
    std::string where = path == 0        ? "first level"
                        : sub != c.end() ? trimRight(sub->second.title)
                                         : "sub-menu " + std::to_string(path);
    drawFrame(ui, "Menu, " + where, "Enter: change, open or add an entry   Esc: back a level");
    std::vector<std::string> lines;
    for (int d = 1; d <= 9; ++d) lines.push_back(entryLine(c, path * 10 + d));
    int d = chooseFromList(ui, lines, 4, 3, place);
    if (d == 0) {
      if (path == 0) return;
      place = path % 10;
      path /= 10;
      continue;
    }
    place = d;
    int key = path * 10 + d;
    if (!c.count(key)) {
      addEntry(ui, c, key);
    } else if (int open = changeEntry(ui, c, key)) {
      path = open;
      place = 1;
    }
  }
}

}  // namespace kelvor::admin
