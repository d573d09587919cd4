/*
 * Loads, checks and saves the files of the installation in C:\KELVOR for the administration
 * program. The load functions check a file's form before handing it to Kelvor's own readers, and a
 * refusal leaves as an AdminError with the text to show. For a change, the caller makes an
 * InstallationLock, loads, alters the values in memory and saves; the load and save functions here
 * do not make that lock themselves. Single users have a separate path that searches or appends
 * without building the whole list.
 */
#include "companions/admin/store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "machine/drives.h"
#include "session/config.h"
#include "session/config_items.h"
#include "session/config_table.h"
#include "session/config_writer.h"
#include "session/password.h"
#include "session/user_file.h"
#include "system/files.h"

namespace kelvor::admin {

namespace {

// Accepts blanks or tabs, one optional sign, at least one digit, then blanks or tabs to the end: "
// -12 " passes, while "", "+" and "1.5" do not. The size of the number is not checked.
bool isNumber(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
  size_t digits = i;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
  if (i == digits) return false;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  return i == s.size();
}

[[noreturn]] void notKelvorFile(std::string_view name, std::string_view why) {
  throw AdminError{1, "C:\\KELVOR\\" + std::string(name) + " is not a Kelvor file: " + std::string(why)};
}

}  // namespace

std::string configFileProblem(std::string_view data) {
  ItemReader reader(data);
  for (int i = 1; i <= kConfigItems; ++i) {
    std::optional<std::string> item = reader.next();
    // Items count from 1, so a failure at item i means i - 1 were read: a file that ends after 5
    // fails at i = 6 and is said to hold 5. Items beyond kConfigItems are not looked at.
    if (!item) return "it holds " + std::to_string(i - 1) + " items, not " + std::to_string(kConfigItems);
    if (isNumberItem(kConfigItemTable[static_cast<size_t>(i - 1)]) && !isNumber(*item))
      return "item " + std::to_string(i) + " is no number";
  }
  return "";
}

void needInstallation(Machine& m) {
  // O_PATH is enough to learn that the directory is there and needs no right to read it. A refusal
  // by the drive layer is reported before the directory counts as missing, because its message
  // says more.
  Reached dir = openDriveFile(m.drives, "C:\\KELVOR", O_PATH | O_DIRECTORY);
  std::string where = m.drives.roots['C' - 'A'] ? m.drives.roots['C' - 'A']->string() : "drive C";
  if (!dir.refused.empty()) throw AdminError{1, dir.refused};
  if (!dir.file.valid())
    throw AdminError{1, where + " holds no Kelvor installation (no KELVOR directory; " +
                            (groupBorrowed() ? "its administrator makes one with kelvor-admin init)"
                                             : "make one with kelvor-admin init " + where + ")")};
  for (const char* f : {"KELVOR.CNF", "DATES.LOG"})
    if (fileLength(m, std::string("C:\\KELVOR\\") + f) < 0)
      throw AdminError{1, where + " holds no Kelvor installation (no KELVOR\\" + f + ")"};
}

Config loadConfig(Machine& m) {
  needInstallation(m);
  std::string problem = configFileProblem(readWholeFile(m, "C:\\KELVOR\\KELVOR.CNF"));
  if (!problem.empty()) notKelvorFile("KELVOR.CNF", problem);
  Kelvor k(m);
  // readConfig runs with C as the current drive on the caller's own machine, so the current drive
  // and the directory on C are noted here and put back after it.
  char drive = m.drives.current;
  std::string cwd = m.drives.cwd['C' - 'A'];
  m.drives.current = 'C';
  readConfig(k);
  m.drives.current = drive;
  m.drives.cwd['C' - 'A'] = cwd;
  return k.config;
}

std::vector<UserRecord> loadUsers(Machine& m) {
  // A missing user file is no error here: the check is skipped and readUserFile decides what the
  // list is.
  if (fileLength(m, kUserFile) >= 0) {
    std::string problem = userFileProblem(readWholeFile(m, kUserFile));
    if (!problem.empty()) notKelvorFile("USER.LOG", problem);
  }
  return readUserFile(m);
}

std::optional<UserRecord> findUserNamed(Machine& m, std::string_view name) {
  int64_t length = fileLength(m, kUserFile);
  if (length < 0) return std::nullopt;
  std::string problem = userFileLengthProblem(length);
  if (!problem.empty()) notKelvorFile("USER.LOG", problem);
  // A stored name is that name when its field, in capitals, is the name in
  // capitals padded with blanks.
  const std::string want = field(upperCase(name), kUserName.width);
  // Fetched once for the whole scan, as each parsed record needs it.
  const int step = passwordStep(m.env);
  std::optional<UserRecord> found;
  // The number of the block's first record in the whole file, from 1, so that a problem can be
  // located: after a first block of 40 records the next begins at 41.
  int64_t first = 1;
  scanRecords(m, kUserFile, kUserRecordLength, Rounding::Down, [&](std::string_view records) {
    std::string bad = userFileProblem(records, first);
    if (!bad.empty()) notKelvorFile("USER.LOG", bad);
    first += static_cast<int64_t>(records.size() / kUserRecordLength);
    // Once a user is found the comparing stops, so the first of several equal names wins, while
    // the check above still runs on each later block.
    for (size_t at = 0; at < records.size() && !found; at += kUserRecordLength) {
      std::string_view stored = kUserName.of(records.substr(at, kUserRecordLength));
      size_t i = 0;
      while (i < want.size() && (stored[i] >= 'a' && stored[i] <= 'z' ? stored[i] - 32 : stored[i]) == want[i]) ++i;
      if (i == want.size()) found = parseUserRecord(records.substr(at, kUserRecordLength), step);
    }
    return false;  // the rest of the file is still checked
  });
  return found;
}

std::optional<UserRecord> findUserWithPassword(Machine& m, std::string_view password) {
  if (fileLength(m, kUserFile) < 0) return std::nullopt;
  std::optional<UserMatch> match = findUser(m, password);
  if (!match) return std::nullopt;
  // The record carries the password as the caller gave it; the match supplies only level and name,
  // and an empty level becomes '0'.
  return UserRecord{std::string(password), match->level.empty() ? '0' : match->level[0], match->name};
}

void appendUser(Machine& m, const UserRecord& u) {
  appendRecord(m, kUserFile, userRecordBytes(u, passwordStep(m.env)), Rounding::Nearest);
}

Catalogue loadCatalogue(Machine& m) {
  std::string problem = catalogueProblem(m);
  if (!problem.empty()) throw AdminError{1, "the catalogue is not a Kelvor file: " + problem};
  return readCatalogue(m);
}

void saveConfig(Machine& m, const Config& c) {
  // All values are checked before writeConfigFile is called, so a refused configuration leaves the
  // file as it was.
  std::string problem = configProblem(c, passwordStep(m.env));
  if (!problem.empty()) throw AdminError{1, problem};
  writeConfigFile(m, c);
}

void saveUsers(Machine& m, const std::vector<UserRecord>& users) { writeUserFile(m, users); }

void saveCatalogue(Machine& m, const Catalogue& c) { writeCatalogue(m, c); }

InstallationLock::InstallationLock(Machine& m) {
  // The lock sits on the directory because the files are replaced by renames: a lock on one of
  // them would stay with the old file. The open needs O_RDONLY, as flock does not work on an
  // O_PATH descriptor. Without the directory the object holds no lock, and needInstallation is
  // what reports that.
  Reached dir = openDriveFile(m.drives, "C:\\KELVOR", O_RDONLY | O_DIRECTORY);
  if (dir.file.valid()) {
    lockFile(dir.file.get(), LOCK_EX);
    // Ownership moves to fd_ only once the lock is held; should lockFile throw, `dir` still closes
    // the descriptor.
    fd_ = dir.file.release();
  }
}

InstallationLock::~InstallationLock() {
  // Closing the descriptor gives up the lock.
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace kelvor::admin
