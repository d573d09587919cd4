// The installation's files as the administration program loads and saves
// them: each checked to be a Kelvor file before anything is changed, each
// written whole through a new file and a rename.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include "menu/catalogue_writer.h"
#include "session/kelvor.h"
#include "session/user_records.h"

namespace kelvor::admin {

// A refusal: the message for stderr or the screen, and the exit status
// (1 for a failure, 2 for a wrong use of a command).
struct AdminError {
  int status = 1;
  std::string message;
};

// Why the text is not a configuration file (fewer than 23 items, a number
// item that is no number); empty when it is one.
std::string configFileProblem(std::string_view data);

// Throws AdminError when drive C holds no installation (no KELVOR
// directory, no KELVOR.CNF, no DATES.LOG).
void needInstallation(Machine& m);
// Read by Kelvor's own reader, after the checks.
Config loadConfig(Machine& m);
std::vector<UserRecord> loadUsers(Machine& m);
Catalogue loadCatalogue(Machine& m);
// A user file of any length is never loaded whole to add a user: the first
// user of the name (letter case ignored), found in one pass that checks the
// file as loadUsers does; the first user with the password, as the login
// finds it; and the new user appended in one write under the file's lock.
std::optional<UserRecord> findUserNamed(Machine& m, std::string_view name);
std::optional<UserRecord> findUserWithPassword(Machine& m, std::string_view password);
void appendUser(Machine& m, const UserRecord& u);
// Throws AdminError (and writes nothing) when a value cannot be stored.
void saveConfig(Machine& m, const Config& c);
void saveUsers(Machine& m, const std::vector<UserRecord>& users);
void saveCatalogue(Machine& m, const Catalogue& c);

// Holds an exclusive lock on C:\KELVOR for a read, change and write, so that
// two administrators at work at once never lose each other's change.
class InstallationLock {
 public:
  explicit InstallationLock(Machine& m);
  ~InstallationLock();
  InstallationLock(const InstallationLock&) = delete;
  InstallationLock& operator=(const InstallationLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace kelvor::admin
