/*
 * Checks and changes user records and menu entries in memory; saving them is left to the caller. A
 * check answers an empty string when all is well, or the first problem it meets as a sentence.
 * userProblem builds on userNameProblem, and moveEntry puts each moved entry through entryProblem
 * at its new key. Menu keys are decimal numbers whose digits spell the path through the menus: 312
 * is entry 2 of sub-menu 31, which lies in sub-menu 3, so dividing by 10 gives the parent.
 */
#include "companions/admin/edits.h"

#include "system/files.h"

namespace kelvor::admin {

namespace {

bool typable(std::string_view s) {
  for (char ch : s)
    if (ch < 32 || ch > 126) return false;
  return true;
}

// Keys below `key` (its sub-menu's entries, at every depth).
bool isBelow(int key, int parent) {
  // Drops the last digit until the parent turns up: for 312 below 3 it tries 31, then 3. A key
  // does not count as below itself, so callers test for equality separately.
  while (key > 9) {
    key /= 10;
    if (key == parent) return true;
  }
  return false;
}

// The key with the leading digits `from` replaced by `to`.
int rebase(int key, int from, int to) {
  // The digits after `from` are kept: rebase(312, 3, 45) has a scale of 100 and gives 45 * 100 +
  // 12 = 4512. For the key `from` itself the scale is 1 and the result is `to`.
  int depthFrom = keyDepth(from), depth = keyDepth(key);
  int scale = 1;
  for (int i = depthFrom; i < depth; ++i) scale *= 10;
  return to * scale + key % scale;
}

bool validDosName(std::string_view name) {
  size_t dot = name.find('.');
  std::string_view base = name.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
  // The name is split at its first dot, so a second dot ends up in the extension and is refused. A
  // name without an extension passes.
  if (base.empty() || base.size() > 8 || ext.size() > 3 || ext.find('.') != std::string_view::npos) return false;
  for (char ch : name)
    if (ch <= 32 || ch > 126 || std::string_view("\"*+,/:;<=>?[\\]|").find(ch) != std::string_view::npos) return false;
  return true;
}

}  // namespace

int findUserByName(const std::vector<UserRecord>& users, std::string_view name) {
  std::string want = upperCase(trimRight(name));
  for (size_t i = 0; i < users.size(); ++i)
    if (upperCase(users[i].name) == want) return static_cast<int>(i);
  return -1;
}

std::string userNameProblem(const std::vector<UserRecord>& users, int self, const UserRecord& u) {
  if (u.name.empty() || u.name.front() == ' ') return "a user name must not be empty or begin with a blank";
  if (u.name.size() > 25)
    return "a user name has at most 25 characters (\"" + u.name + "\" has " + std::to_string(u.name.size()) + ")";
  if (!typable(u.name)) return "a user name holds only characters that can be typed";
  if (u.level < '0' || u.level > '9') return "a level is a digit from 0 to 9";
  // The record's own index is skipped so that an edit does not clash with itself; -1 matches no
  // index.
  for (size_t i = 0; i < users.size(); ++i)
    if (static_cast<int>(i) != self && upperCase(users[i].name) == upperCase(u.name))
      return "there is a user \"" + users[i].name + "\" already";
  return "";
}

std::string userProblem(const std::vector<UserRecord>& users, int self, const UserRecord& u, const Config& c,
                        int step) {
  std::string problem = userNameProblem(users, self, u);
  if (!problem.empty()) return problem;
  const std::string& p = u.password;
  if (p.empty() || p.size() > 8) return "a password has 1 to 8 characters";
  if (!typable(p) || p != upperCase(p)) return "a password holds only characters that can be typed, in capitals";
  if (p.front() == ' ' || p.back() == ' ') return "a password cannot begin or end with a blank";
  std::string padded = field(p, 8);
  // The byte at place i (from 1) grows by i * step and must stay within 255. With step 20 the
  // eighth byte grows by 160, so 'Z' (90) reaches 250 and passes, while '~' (126) reaches 286 and
  // is refused. The blanks that pad a short password are counted too.
  for (size_t i = 0; i < padded.size(); ++i)
    if (static_cast<unsigned char>(padded[i]) + (i + 1) * static_cast<size_t>(step) > 255)
      return "this password cannot be scrambled with step " + std::to_string(step) + "; choose another";
  // The password is known to be in capitals by now, so only the other side is converted. An empty
  // master password cannot match, as an empty password was refused above.
  if (p == upperCase(c.masterPassword)) return "the password is the master password";
  for (size_t i = 0; i < users.size(); ++i) {
    if (static_cast<int>(i) == self) continue;
    if (upperCase(users[i].password) == p) return "another user has this password; choose another";
  }
  return "";
}

// Only the first four characters decide. A directory on a drive, like C:\DEMO\, cannot match
// because its second character is a colon.
bool isSubMenu(const CatalogueEntry& e) { return e.directory.substr(0, 4) == "NEXT"; }

std::optional<int> parseMenuKey(std::string_view text) {
  // Zero is no menu digit, and the limit of four digits keeps the value at 9999 or less.
  if (text.empty() || text.size() > 4 || text.find_first_not_of("123456789") != std::string_view::npos)
    return std::nullopt;
  return menuKeyValue(text);
}

int keyDepth(int key) { return key > 999 ? 4 : key > 99 ? 3 : key > 9 ? 2 : 1; }

CatalogueEntry programEntry(std::string_view title, std::string_view directory, std::string_view programFile,
                            std::string_view parameters, char level, bool pauseAfter, bool askParameters) {
  std::string dir = upperCase(directory);
  // An empty directory stays empty rather than becoming a lone backslash; entryProblem then
  // refuses it as too short.
  if (!dir.empty() && dir.back() != '\\') dir += '\\';
  return CatalogueEntry{std::string(title),       dir,
                        upperCase(programFile),   std::string(parameters),
                        std::string(1, level),    pauseAfter ? "Y" : "N",
                        askParameters ? "Y" : "N"};
}

CatalogueEntry subMenuEntry(std::string_view title, char level) {
  return CatalogueEntry{std::string(title), "NEXT", "", "", std::string(1, level), "N", "N"};
}

std::string entryProblem(const Catalogue& c, int key, const CatalogueEntry& e) {
  // The range alone would let 105 through; turning the key back into text catches the zero inside
  // it.
  if (key < 1 || key > 9999 || !parseMenuKey(std::to_string(key))) return "a menu key is 1 to 4 digits 1-9";
  std::string title = trimRight(e.title);
  if (title.empty()) return "an entry needs a title";
  if (title.size() > 25) return "a title has at most 25 characters";
  if (!typable(e.title) || !typable(e.parameters))
    return "titles and parameters hold only characters that can be typed";
  if (e.level.size() != 1 || e.level[0] < '0' || e.level[0] > '9') return "a level is a digit from 0 to 9";
  // Keys 1 to 9 are on the top level and need no parent. For a deeper one, such as 31, entry 3
  // must be there already and be a sub-menu.
  if (key > 9) {
    auto parent = c.find(key / 10);
    if (parent == c.end() || !isSubMenu(parent->second))
      return "key " + std::to_string(key) + " lies below " + std::to_string(key / 10) + ", which is no sub-menu";
  }
  // A sub-menu has no path or program, so it leaves before those checks, which it would fail.
  if (isSubMenu(e)) {
    if (keyDepth(key) == 4) return "a sub-menu on the fourth level could hold nothing";
    return "";
  }
  if (e.directory.size() > 25) return "a directory has at most 25 characters";
  const std::string& d = e.directory;
  // The length is tested first because the tests after it read the first three characters. "C:\"
  // is the shortest directory that passes.
  if (d.size() < 3 || d[0] < 'A' || d[0] > 'Z' || d[1] != ':' || d[2] != '\\' || d.back() != '\\' || !typable(d))
    return "a directory is a drive, a colon and a path ending in a backslash, like C:\\UTIL\\";
  if (e.programFile.size() > 12 || !validDosName(e.programFile))
    return "a program is a DOS file name (8 characters, a dot and 3 at most), like EDIT.COM";
  if (trimRight(e.parameters).size() > 30) return "parameters have at most 30 characters";
  for (const std::string* s : {&e.pauseAfter, &e.askParameters})
    if (*s != "Y" && *s != "N") return "the switches are Y or N";
  return "";
}

std::string removeEntry(Catalogue& c, int key) {
  auto it = c.find(key);
  if (it == c.end()) return "there is no entry " + std::to_string(key);
  // Erasing a sub-menu above its entries would leave keys without a parent, which entryProblem
  // does not allow.
  for (const auto& [k, e] : c)
    if (isBelow(k, key)) return "sub-menu " + std::to_string(key) + " still holds entries; remove them first";
  c.erase(it);
  return "";
}

// All work is done on a copy that replaces the catalogue at the very end, so a refusal at any step
// leaves the caller's catalogue as it was.
std::string moveEntry(Catalogue& c, int from, int to) {
  if (!c.count(from)) return "there is no entry " + std::to_string(from);
  if (c.count(to)) return "key " + std::to_string(to) + " is taken";
  if (to == from || isBelow(to, from)) return "an entry cannot move into itself";
  Catalogue moved = c;
  for (auto it = moved.begin(); it != moved.end();)
    if (it->first == from || isBelow(it->first, from)) it = moved.erase(it);
    else ++it;
  std::vector<std::pair<int, CatalogueEntry>> subtree;
  for (const auto& [k, e] : c)
    if (k == from || isBelow(k, from)) {
      // Moving sub-menu 3 to 451 would turn 312 into 45112, which is past the fourth level and
      // refused.
      int nk = rebase(k, from, to);
      if (nk > 9999) return "the sub-menu would reach below the fourth level";
      subtree.emplace_back(nk, e);
    }
  // Shallowest first, so every key finds its parent already in place.
  for (const auto& [k, e] : subtree) {
    // An entry that was fine at its old key can fail at the new one, for instance a sub-menu that
    // lands on the fourth level. The loop needs the catalogue to iterate in ascending key order,
    // which puts shorter keys first.
    std::string problem = entryProblem(moved, k, e);
    if (!problem.empty()) return problem;
    moved[k] = e;
  }
  c = std::move(moved);
  return "";
}

}  // namespace kelvor::admin
