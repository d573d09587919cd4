#include "companions/admin/init.h"

#include <fstream>

#include "companions/admin/edits.h"
#include "companions/admin/store.h"
#include "console/date_text.h"
#include "session/dates_file.h"

namespace kelvor::admin {

namespace fs = std::filesystem;

namespace {

void writeExecutable(const fs::path& p, const std::string& text) {
  {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) throw AdminError{1, "cannot write " + p.string()};
  }
  fs::permissions(p, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                         fs::perms::others_read | fs::perms::others_exec);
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
  fs::create_directories(demo);
  writeExecutable(demo / "DATE.BAT", runs("date"));
  writeExecutable(demo / "LS.BAT", runs("exec ls \"$@\""));
  writeExecutable(demo / "DF.BAT", runs("exec df -h ."));
  writeExecutable(demo / "PAGER.BAT",
                  runs("if command -v less >/dev/null 2>&1; then exec less \"$@\"; else exec more \"$@\"; fi"));
  writeExecutable(demo / "WHO.BAT", runs("who; echo; uptime"));
  writeExecutable(demo / "FREE.BAT", runs("exec free -h"));
  std::ofstream(demo / "WELCOME.TXT", std::ios::binary) << kWelcome;
}

}  // namespace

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
  return {{"GUEST", '0', "Guest"}, {"CLERK", '3', "Clerk"}, {"STAFF", '5', "Staff Member"}, {"CHIEF", '9', "Chief"}};
}

Catalogue demoCatalogue() {
  Catalogue c;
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
  for (char ch : binary.string()) quoted += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
  return "#!/bin/sh\nexec '" + quoted + "' \"$@\"\n";
}

void initInstallation(Machine& m, const fs::path& binDir, bool demo) {
  const fs::path root = *m.drives.roots['C' - 'A'];
  fs::path home = root / "KELVOR";
  std::error_code ec;
  if (fs::exists(home / "KELVOR.CNF", ec) || fs::exists(home / "USER.LOG", ec) ||
      fs::exists(home / "MSTRPRG.NDX", ec))
    throw AdminError{1, root.string() + " holds a Kelvor installation already"};
  fs::create_directories(home, ec);
  if (ec) throw AdminError{1, "cannot make " + home.string() + ": " + ec.message()};

  std::string today = dosDate(m.dateTime());
  writeDatesFile(m, today, today);
  saveConfig(m, demo ? demoConfig() : defaultConfig());
  saveUsers(m, demo ? demoUsers() : std::vector<UserRecord>{});
  saveCatalogue(m, demo ? demoCatalogue() : Catalogue{});
  for (const char* name : {"ADMIN", "CALC", "MAIL"}) {
    std::string lower = name;
    for (char& ch : lower) ch = static_cast<char>(ch - 'A' + 'a');
    writeExecutable(home / (std::string(name) + ".EXE"), companionScript(binDir / ("kelvor-" + lower)));
  }
  if (demo) writeDemoPrograms(root);
}

}  // namespace kelvor::admin
