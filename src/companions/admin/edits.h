// The checks and changes behind every edit of users and menu entries,
// shared by the commands and the full-screen program.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include "menu/catalogue_writer.h"
#include "session/kelvor.h"
#include "session/user_records.h"

namespace kelvor::admin {

// --- users ---
// The index of the user of that name (letter case and trailing blanks
// ignored), or -1.
int findUserByName(const std::vector<UserRecord>& users, std::string_view name);
// Why the name and level of `u` cannot stand beside the other users: a
// name of 1 to 25 characters that no other user has, a level digit.
std::string userNameProblem(const std::vector<UserRecord>& users, int self, const UserRecord& u);
// Why `u` cannot stand in the user file beside the others (`self` is its
// own index when it is already there, else -1): a name of 1 to 25
// characters that no other user has; a level digit; a password of 1 to 8
// typable characters, in capitals, without a blank at either end, that no
// other user and not the master password has (the login would never reach
// the second), and whose scrambled bytes fit in a byte.
std::string userProblem(const std::vector<UserRecord>& users, int self, const UserRecord& u, const Config& c, int step);

// --- menu entries ---
bool isSubMenu(const CatalogueEntry& e);
// A key text of 1 to 4 digits 1-9 as its value; nothing for any other text.
std::optional<int> parseMenuKey(std::string_view text);
// The number of digits: the menu level the key belongs to (1-4).
int keyDepth(int key);
// A program entry: fields cut to nothing, the directory given its trailing
// backslash and in capitals; switches "Y" or "N".
CatalogueEntry programEntry(std::string_view title, std::string_view directory, std::string_view programFile,
                            std::string_view parameters, char level, bool pauseAfter, bool askParameters);
CatalogueEntry subMenuEntry(std::string_view title, char level);
// Why the entry cannot stand at the key: a field too long, a level that is
// no digit, a directory of no drive and path, a program name that is no
// 8.3 name; a key below a sub-menu that does not exist; a sub-menu on the
// fourth level, which could hold nothing.
std::string entryProblem(const Catalogue& c, int key, const CatalogueEntry& e);
// Removes an entry; a sub-menu that still holds entries is refused.
std::string removeEntry(Catalogue& c, int key);
// Moves an entry to a free key, a sub-menu with every entry below it.
std::string moveEntry(Catalogue& c, int from, int to);

}  // namespace kelvor::admin
