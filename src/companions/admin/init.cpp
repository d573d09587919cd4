/*
 * Builds a fresh installation on drive C: the KELVOR directory with its data files, an entry for
 * each companion program and, for a demonstration, a DEMO directory of shell scripts.
 * initInstallation looks for an existing installation and for a root open to others before it
 * makes anything. It then makes the home, saves the files, adds the companions and gives the lot
 * to the group; that step comes after the writes because it walks over the files it finds. Nothing
 * is rolled back when a later step throws.
 */
#include "companions/admin/init.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "companions/admin/edits.h"
#include "companions/admin/store.h"
#include "console/date_text.h"
#include "session/dates_file.h"
#include "system/files.h"

namespace kelvor::admin {

namespace fs = std::filesystem;

namespace {

// A new file with exactly `mode`, whatever the umask.
void writeWithMode(const fs::path& p, const std::string& text, mode_t mode) {
  // The file starts out as 0600 and gets its final mode from fchmod, which the umask does not
  // touch. An existing file is emptied, and O_NOFOLLOW makes the open fail when the name is a
  // symbolic link.
  int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  bool ok = fd >= 0 && ::fchmod(fd, mode) == 0;
  // write may take only part of the text, so the loop goes on from what is done. An interrupted
  // call is repeated; a result of 0 counts as a failure, since repeating it could go on for ever.
  for (size_t done = 0; ok && done < text.size();) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<size_t>(n);
  }
  // The descriptor is closed even after a failure, and close itself can report a write error that
  // came late.
  if (fd >= 0 && ::close(fd) != 0) ok = false;
  if (!ok) throw AdminError{1, "cannot write " + p.string()};
}

// The demonstration's programs and texts are for every user of the terminals.
void writeExecutable(const fs::path& p, const std::string& text) { writeWithMode(p, text, 0755); }

// The Kelvor home: owner and group only; in the group mode the group's,
// handed down to what is made in it.
void makeHome(const fs::path& home, const std::string& group) {
  std::error_code ec;
  if (!fs::is_directory(home, ec) && makeDirectory(home.string()) != 0)
    throw AdminError{1, "cannot make " + home.string() + ": " + std::strerror(errno)};
  if (group.empty()) return;
  struct group* g = ::getgrnam(group.c_str());
  if (!g) throw AdminError{1, "there is no group \"" + group + "\""};
  // The uid of -1 leaves the owner alone. The mode is set after the group because a change of
  // group may clear the set-group-ID bit, and it is that bit which hands the group down to new
  // files.
  if (::chown(home.c_str(), static_cast<uid_t>(-1), g->gr_gid) != 0 || ::chmod(home.c_str(), 02770) != 0)
    throw AdminError{1, "cannot give " + home.string() + " to the group " + group + ": " + std::strerror(errno)};
}

// Every file of the home to the group, rw for owner and group.
void giveFilesToGroup(const fs::path& home, const std::string& group) {
  struct group* g = ::getgrnam(group.c_str());
  if (!g) throw AdminError{1, "there is no group \"" + group + "\""};
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(home, ec)) {
    const fs::path& p = e.path();
    // chown and chmod follow links, so without this the target would change its group and mode.
    if (e.is_symlink(ec)) continue;  // a companion: the binary it leads to is the package's
    bool dir = e.is_directory(ec);
    // Only the home's direct entries are visited: a directory gets its own group and mode, but
    // what lies in it is not touched.
    if (::chown(p.c_str(), static_cast<uid_t>(-1), g->gr_gid) != 0 || ::chmod(p.c_str(), dir ? 02770 : 0660) != 0)
      throw AdminError{1, "cannot give " + p.string() + " to the group " + group + ": " + std::strerror(errno)};
  }
}

// A demonstration program: a script that runs a program of this machine.
std::string runs(const std::string& command) { return "#!/bin/sh\n" + command + "\n"; }

const char* const kWelcome =
    "Welcome to the Kelvor demonstration installation.\n"
    "\n"
    "Every entry of this menu runs a real program of this machine. Entries\n"
    "above your security level are not shown: log in with another password\n"
    "to see more of the menu.\n"
    "\n"
    "Press q to leave this pager.\n";

void writeDemoPrograms(const fs::path& root) {
  fs::path demo = root / "DEMO";
  std::error_code ec;
  if (!fs::is_directory(demo, ec) && ::mkdir(demo.c_str(), 0755) != 0)
    throw AdminError{1, "cannot make " + demo.string() + ": " + std::strerror(errno)};
  ::chmod(demo.c_str(), 0755);
  // Only LS.BAT and PAGER.BAT pass their arguments on, and the demonstration menu gives parameters
  // to no others. WHO.BAT runs without exec because exec would replace the shell and the commands
  // after the first would never run.
  writeExecutable(demo / "DATE.BAT", runs("date"));
  writeExecutable(demo / "LS.BAT", runs("exec ls \"$@\""));
  writeExecutable(demo / "DF.BAT", runs("exec df -h ."));
  writeExecutable(demo / "PAGER.BAT",
                  runs("if command -v less >/dev/null 2>&1; then exec less \"$@\"; else exec more \"$@\"; fi"));
  writeExecutable(demo / "WHO.BAT", runs("who; echo; uptime"));
  writeExecutable(demo / "FREE.BAT", runs("exec free -h"));
  writeWithMode(demo / "WELCOME.TXT", kWelcome, 0644);
}

}  // namespace

// Fields not set here keep the values that Config gives them itself.
Config defaultConfig() {
  Config c;
  c.securityMode = 0;
  c.dosShellLevel = 9;
  c.mainForeground = 15, c.mainBackground = 1;
  c.boxForeground = 14, c.boxBackground = 1;
  c.titleForeground = 15, c.titleBackground = 4;
  c.highlightForeground = 0, c.highlightBackground = 7;
  c.helpForeground = 15, c.helpBackground = 3;
  c.eventCommand = "NONE";
  c.eventFrequency = "Daily";
  c.purgeSwitch = "Y";
  c.logUnhp = "Y";
  c.logPnh = "N";
  c.logPnhu = "N";
  c.mailEnabled = "N";
  c.organisationTitle = "Kelvor";
  return c;
}

Config demoConfig() {
  Config c = defaultConfig();
  c.securityMode = 2;
  c.masterPassword = "KELVOR";
  c.mailEnabled = "Y";
  c.organisationTitle = "Kelvor Demonstration Installation";
  return c;
}

std::vector<UserRecord> demoUsers() {
  // These are saved without a call to userProblem, so a change must keep its rules by hand:
  // passwords in capitals, 8 characters at most, all different and none the same as the master
  // password. The levels 0, 3, 5 and 9 are those used in demoCatalogue, so each user sees more of
  // the menu than the one before.
  return {{"GUEST", '0', "Guest"}, {"CLERK", '3', "Clerk"}, {"STAFF", '5', "Staff Member"}, {"CHIEF", '9', "Chief"}};
}

Catalogue demoCatalogue() {
  Catalogue c;
  // The last two arguments are pauseAfter and askParameters. The pager entry is the one program
  // without a pause, as the pager holds the screen until q is pressed; only entry 32 asks for
  // parameters.
  c[1] = programEntry("Date and time", "C:\\DEMO\\", "DATE.BAT", "", '0', true, false);
  c[2] = programEntry("Welcome text", "C:\\DEMO\\", "PAGER.BAT", "WELCOME.TXT", '0', false, false);
  c[3] = subMenuEntry("Files and disks", '0');
  c[31] = programEntry("List the demo files", "C:\\DEMO\\", "LS.BAT", "-l", '0', true, false);
  c[32] = programEntry("List with options", "C:\\DEMO\\", "LS.BAT", "-la", '3', true, true);
  c[33] = programEntry("Free disk space", "C:\\DEMO\\", "DF.BAT", "", '3', true, false);
  c[4] = subMenuEntry("System", '5');
  c[41] = programEntry("Who is logged in", "C:\\DEMO\\", "WHO.BAT", "", '5', true, false);
  c[42] = programEntry("Memory in use", "C:\\DEMO\\", "FREE.BAT", "", '9', true, false);
  return c;
}

std::string companionScript(const fs::path& binary) {
  std::string quoted;
  // Inside single quotes the shell expands nothing, so only the quote itself needs care: it closes
  // the string, adds an escaped quote and opens the string again. A directory it's becomes
  // 'it'\''s'.
  for (char ch : binary.string()) quoted += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
  return "#!/bin/sh\nexec '" + quoted + "' \"$@\"\n";
}

void initInstallation(Machine& m, const fs::path& binDir, bool demo, const std::string& group) {
  // The caller must have given drive C a root; it is used here without a test.
  const fs::path root = *m.drives.roots['C' - 'A'];
  fs::path home = root / "KELVOR";
  std::error_code ec;
  // Any one of the three files is enough to refuse, so a partly filled directory is not
  // overwritten.
  if (fs::exists(home / "KELVOR.CNF", ec) || fs::exists(home / "USER.LOG", ec) || fs::exists(home / "MSTRPRG.NDX", ec))
    throw AdminError{1, root.string() + " holds a Kelvor installation already"};
  struct stat st {};
  // Whoever may write the root could rename or replace the home inside it, whatever the home's own
  // mode. A root that does not exist yet passes.
  if (!group.empty() && ::stat(root.c_str(), &st) == 0 && (st.st_mode & S_IWOTH) != 0)
    throw AdminError{1, "others may write " + root.string() + ": no place for the group's files"};
  makeHome(home, group);

  std::string today = dosDate(m.dateTime());
  replaceDates(m, kDatesFile, Dates{today, today});
  saveConfig(m, demo ? demoConfig() : defaultConfig());
  saveUsers(m, demo ? demoUsers() : std::vector<UserRecord>{});
  saveCatalogue(m, demo ? demoCatalogue() : Catalogue{});
  for (const char* name : {"ADMIN", "CALC", "MAIL"}) {
    std::string lower = name;
    // This shift works for capital letters only, so the names above must hold nothing else. "CALC"
    // leads to kelvor-calc.
    for (char& ch : lower) ch = static_cast<char>(ch - 'A' + 'a');
    fs::path entry = home / (std::string(name) + ".EXE");
    // binDir should be absolute: a relative link would be resolved from the home, and a relative
    // path in the script from wherever it is started.
    fs::path binary = binDir / ("kelvor-" + lower);
    if (group.empty()) {
      writeWithMode(entry, companionScript(binary), 0750);
    } else {
      // The programs Kelvor starts cannot search the group's directory: a
      // link is run by its target, a script here could not be read.
      fs::create_symlink(binary, entry, ec);
      if (ec) throw AdminError{1, "cannot link " + entry.string() + ": " + ec.message()};
    }
  }
  if (!group.empty()) giveFilesToGroup(home, group);
  // DEMO lies beside the home, not in it, so its files keep their own modes and are not given to
  // the group.
  if (demo) writeDemoPrograms(root);
}

}  // namespace kelvor::admin
