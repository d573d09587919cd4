#include "companions/admin/edits.h"
#include "companions/admin/full_screen.h"
#include "companions/admin/store.h"
#include "session/password.h"
#include "system/files.h"

namespace kelvor::admin {

namespace {

constexpr size_t kPerPage = 15;

// Checks the changed user beside the others and saves the file.
bool saveUser(Ui& ui, std::vector<UserRecord>& users, int self, const UserRecord& u) {
  std::string problem = userProblem(users, self, u, ui.config, passwordStep(ui.m.env));
  if (!problem.empty()) {
    showMessage(ui, problem);
    return false;
  }
  std::vector<UserRecord> changed = users;
  if (self < 0) changed.push_back(u);
  else changed[static_cast<size_t>(self)] = u;
  InstallationLock lock(ui.m);
  saveUsers(ui.m, changed);
  users = changed;
  return true;
}

std::optional<std::string> askPassword(Ui& ui, const std::string& whose) {
  return askNewSecret(ui, "Password for " + whose, "The password once more");
}

std::optional<char> askLevel(Ui& ui, char current) {
  std::optional<std::string> t = askText(ui, "Security level (0-9)", std::string(1, current), 1, "0123456789");
  if (!t) return std::nullopt;
  if (t->empty()) return current;
  return (*t)[0];
}

// After a refusal the questions come again with what was typed, until the
// user is saved or Esc leaves.
void addUser(Ui& ui, std::vector<UserRecord>& users) {
  UserRecord u;
  for (;;) {
    std::optional<std::string> name = askText(ui, "Name of the new user", u.name, 25, printableChars());
    if (!name || name->empty()) return;
    u.name = *name;
    std::string problem = userNameProblem(users, -1, u);
    if (!problem.empty()) {
      showMessage(ui, problem);
      continue;
    }
    std::optional<char> level = askLevel(ui, u.level);
    if (!level) return;
    u.level = *level;
    std::optional<std::string> pw = askPassword(ui, u.name);
    if (!pw) return;
    u.password = *pw;
    if (saveUser(ui, users, -1, u)) return;
  }
}

// One answer to the action's question into `u`; false when Esc left or the
// action is done already.
bool changeOnce(Ui& ui, std::vector<UserRecord>& users, int i, int action, UserRecord& u) {
  if (action == 1) {
    std::optional<std::string> pw = askPassword(ui, u.name);
    if (!pw) return false;
    u.password = *pw;
  } else if (action == 2) {
    std::optional<char> level = askLevel(ui, u.level);
    if (!level) return false;
    u.level = *level;
  } else if (action == 3) {
    std::optional<std::string> name = askText(ui, "Name", u.name, 25, printableChars());
    if (!name || name->empty()) return false;
    u.name = *name;
  } else {
    if (action == 4 && askYesNo(ui, "Remove " + u.name + "?")) {
      std::vector<UserRecord> changed = users;
      changed.erase(changed.begin() + i);
      InstallationLock lock(ui.m);
      saveUsers(ui.m, changed);
      users = changed;
    }
    return false;
  }
  return true;
}

void changeUser(Ui& ui, std::vector<UserRecord>& users, int i) {
  UserRecord u = users[static_cast<size_t>(i)];
  drawFrame(ui, "Users - " + u.name, "Arrows and Enter or the first letter: choose   Esc: back");
  int action = chooseFromList(ui, {"Password", "Level", "Name", "Remove"}, 8, 30);
  for (;;) {  // a refused change is asked again with what was typed
    if (!changeOnce(ui, users, i, action, u)) return;
    if (saveUser(ui, users, i, u)) return;
  }
}

}  // namespace

void editUsers(Ui& ui) {
  std::vector<UserRecord> users = loadUsers(ui.m);
  size_t page = 0;
  int place = 1;  // the bar stays on the user last chosen
  for (;;) {
    if (page * kPerPage > users.size()) page = 0;
    drawFrame(ui, "Users", "Enter: change the user or add one   Esc: back");
    std::vector<std::string> entries;
    size_t first = page * kPerPage;
    size_t shown = std::min(kPerPage, users.size() - first);
    for (size_t i = first; i < first + shown; ++i) {
      std::string line = users[i].name;
      line.resize(26, ' ');
      entries.push_back(line + "level " + users[i].level);
    }
    bool more = users.size() > kPerPage;
    if (more) entries.push_back("(more users)");
    entries.push_back("(add a user)");
    int choice = chooseFromList(ui, entries, 3, 20, place);
    if (choice == 0) return;
    place = choice;
    size_t index = static_cast<size_t>(choice - 1);
    if (index < shown) {
      changeUser(ui, users, static_cast<int>(first + index));
    } else if (more && index == shown) {
      ++page;
      place = 1;
    } else {
      addUser(ui, users);
    }
  }
}

}  // namespace kelvor::admin
