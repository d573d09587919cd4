/*
 * Carries out one kelvor-admin command line on the installation of drive C and turns the outcome
 * into a message and an exit status. runCommand builds a machine without a terminal, settles which
 * directory is drive C, asks for the master password where the caller needs it, and hands the
 * remaining words to one function per command. Those functions refuse by throwing: Usage for a
 * wrong command line, AdminError for what cannot be done. The user, menu and config commands that
 * change files follow one order: check the words, take the InstallationLock, load, check the
 * change in memory, save.
 */
#include "companions/admin/commands.h"

#include <iostream>
#include <optional>

#include "companions/admin/config_items_table.h"
#include "companions/admin/edits.h"
#include "companions/admin/init.h"
#include "companions/admin/json_text.h"
#include "companions/admin/logs.h"
#include "companions/admin/sessions.h"
#include "companions/admin/store.h"
#include "companions/admin/wrapper.h"
#include "machine/headless_backend.h"
#include "machine/host/host_backend.h"
#include "machine/machine.h"
#include "session/password.h"
#include "system/files.h"

namespace kelvor::admin {

// Printed whole by --help. The options, limits and defaults named here are also written into the
// parse() calls and checks below, so a change in one place needs the other.
const char* const kUsage =
    "Usage: kelvor-admin init [--demo] [--group NAME] DIR\n"
    "       kelvor-admin --help | --version\n"
    "       kelvor-admin [--drive DIR] user add [--level N] NAME\n"
    "       kelvor-admin [--drive DIR] user password NAME\n"
    "       kelvor-admin [--drive DIR] user level NAME N\n"
    "       kelvor-admin [--drive DIR] user remove NAME\n"
    "       kelvor-admin [--drive DIR] user list [--csv]\n"
    "       kelvor-admin [--drive DIR] menu add KEY TITLE --submenu [--level N]\n"
    "       kelvor-admin [--drive DIR] menu add KEY TITLE --run PROGRAM [--args TEXT]\n"
    "                                     [--dir C:\\BIN\\] [--program NAME.BAT]\n"
    "                                     [--params TEXT] [--level N] [--pause] [--ask]\n"
    "       kelvor-admin [--drive DIR] menu add KEY TITLE --dir C:\\PATH\\ --program FILE.EXT\n"
    "                                     [--params TEXT] [--level N] [--pause] [--ask]\n"
    "       kelvor-admin [--drive DIR] menu remove KEY\n"
    "       kelvor-admin [--drive DIR] menu move KEY NEWKEY\n"
    "       kelvor-admin [--drive DIR] menu list\n"
    "       kelvor-admin [--drive DIR] config get [ITEM]\n"
    "       kelvor-admin [--drive DIR] config set ITEM VALUE\n"
    "       kelvor-admin [--drive DIR] config set masterPassword\n"
    "       kelvor-admin [--drive DIR] report sessions|programs|denied [--month MM-YYYY] [--csv|--json] [--totals]\n"
    "       kelvor-admin [--drive DIR] who [--csv | --json]\n"
    "       kelvor-admin [--drive DIR] watch SLOT|TERMINAL\n"
    "       kelvor-admin [--drive DIR] logoff SLOT|TERMINAL [--message TEXT]\n"
    "\n"
    "Administers a Kelvor installation. Drive C is DIR (--drive before or after the\n"
    "command), else $KELVOR_DRIVE_C, else the C= line of /etc/kelvor/drives, else\n"
    "$XDG_DATA_HOME/kelvor/drive_c, as kelvor finds it. Run set-group-ID by a user\n"
    "outside its group, the C= line alone counts: a DIR or variable naming another\n"
    "directory is refused.\n"
    "\n"
    "  init        makes a fresh drive C in DIR; --demo adds users, a menu of programs\n"
    "              of this machine and logins (security mode 2); --group NAME gives\n"
    "              C:\\KELVOR to that group (2770, files 0660), for kelvor and\n"
    "              kelvor-admin installed set-group-ID to it\n"
    "  user        the users of USER.LOG: levels 0-9, names of up to 25 characters;\n"
    "              passwords (1-8 characters) are read from the terminal, or a line\n"
    "              of standard input when it is no terminal, never from the command\n"
    "              line; user list prints a heading, then each user's level and\n"
    "              name (--csv: comma-separated lines)\n"
    "  menu        the menu entries: KEY is the path of digits 1-9 (\"31\" is the first\n"
    "              entry of the sub-menu at entry 3), up to four levels; --run\n"
    "              writes a script (0755) on the drive that runs that program of\n"
    "              this machine with the words of --args, and makes the entry run\n"
    "              it: C:\\BIN\\ and the program's name (NANO.BAT) unless --dir and\n"
    "              --program say otherwise\n"

    "  config      the 23 items of KELVOR.CNF by name or number (config get lists\n"
    "              them): securityMode 0-3, dosShellLevel 0-9, the foregrounds 0-31\n"
    "              (16-31 blink), the backgrounds 0-7, the switches Y or N,\n"
    "              eventFrequency Daily, Weekly or Monthly\n"
    "  report      the records of the session log, the program-use log or the refused\n"
    "              passwords, the kept copies of last month first; --month chooses a\n"
    "              month, --csv prints comma-separated lines, --json one JSON object\n"
    "              a line; --totals prints, in place of the records, the hours and\n"
    "              count by user (sessions) or by program (programs)\n"
    "  who         the Kelvors running on the drive: slot, terminal, remote address,\n"
    "              user and level, since when, and what each is doing\n"
    "  watch       a live copy of that Kelvor's screen, read only; q leaves\n"
    "  logoff      ends that Kelvor's session as its automatic logoff does, after\n"
    "              showing the message (at most 60 characters)\n"
    "\n"
    "Exit status: 0 done, 1 failed (nothing changed), 2 wrong use.\n"
    "Started by Kelvor (the control byte 0x01 as the only argument) it is the\n"
    "full-screen administration program.\n";

namespace {

// A wrong command line: runCommand prints the message with a pointer to --help and returns 2.
struct Usage {
  std::string message;
};

// The arguments of one command: words and --options, some with a value.
struct Args {
  std::vector<std::string> words;
  // An option given twice keeps its last value; a flag is stored with an empty one.
  std::map<std::string, std::string> options;
  bool has(const std::string& o) const { return options.count(o) != 0; }
  // An absent option and one given an empty value both read as "", so a caller that must tell them
  // apart asks has() as well.
  std::string get(const std::string& o) const {
    auto it = options.find(o);
    return it == options.end() ? "" : it->second;
  }
};

// Splits the arguments by the two lists a command allows: "add --level=3 -- --odd" gives the words
// add and --odd and the option --level with 3. Options may stand before, between or after the
// words.
Args parse(const std::vector<std::string>& in, const std::vector<std::string>& withValue,
           const std::vector<std::string>& flags) {
  Args a;
  bool onlyWords = false;
  for (size_t i = 0; i < in.size(); ++i) {
    const std::string& s = in[i];
    // A single dash does not make an option: "-x" is a word.
    if (onlyWords || s.size() < 2 || s.substr(0, 2) != "--") {
      a.words.push_back(s);
      continue;
    }
    // The first "--" is dropped and all after it is taken as words, so that a name or title may
    // begin with dashes.
    if (s == "--") {
      onlyWords = true;
      continue;
    }
    std::string name = s, value;
    // Only the first "=" divides, so --params=A=B gives the value A=B.
    size_t eq = s.find('=');
    bool inlineValue = eq != std::string::npos;
    if (inlineValue) name = s.substr(0, eq), value = s.substr(eq + 1);
    if (std::find(withValue.begin(), withValue.end(), name) != withValue.end()) {
      if (!inlineValue) {
        // The next argument is the value whatever it looks like, even one with leading dashes;
        // only the end of the line is refused.
        if (i + 1 >= in.size()) throw Usage{name + " needs a value"};
        value = in[++i];
      }
      a.options[name] = value;
    } else if (!inlineValue && std::find(flags.begin(), flags.end(), name) != flags.end()) {
      a.options[name] = "";
    } else {
      // A flag with a value, such as --csv=1, ends up here too.
      throw Usage{"unknown option " + s};
    }
  }
  return a;
}

// n counts what is left in words: the verb is among them for user and menu, but who, watch and
// logoff have none.
void wantWords(const Args& a, size_t n, const std::string& what) {
  if (a.words.size() != n) throw Usage{what};
}

// Exactly one digit is taken, so "10" and "" are refused. The level stays a character, as the
// records hold it.
char levelArg(const std::string& text) {
  if (text.size() != 1 || text[0] < '0' || text[0] > '9')
    throw Usage{"a level is a digit from 0 to 9, not \"" + text + "\""};
  return text[0];
}

int keyArg(const std::string& text) {
  std::optional<int> key = parseMenuKey(text);
  if (!key) throw Usage{"a menu key is 1 to 4 digits 1-9 (like 3 or 31), not \"" + text + "\""};
  return *key;
}

// Quotes a field only when it holds a comma, a quote or a newline, and doubles the quotes inside:
// say "hi" becomes "say ""hi""".
void appendCsvField(std::string& out, std::string_view s) {
  if (s.find_first_of(",\"\n") == std::string_view::npos) {
    out += s;
    return;
  }
  out += '"';
  for (char ch : s) out.append(ch == '"' ? 2 : 1, ch);
  out += '"';
}

std::string csvField(std::string_view s) {
  std::string out;
  appendCsvField(out, s);
  return out;
}

// Removes blanks only, not tabs. The result is a view into the caller's text and must not outlive
// it.
std::string_view trimBoth(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// Fills up to n but does not cut: a longer text keeps its length and pushes the columns after it
// to the right.
std::string pad(std::string s, size_t n) {
  if (s.size() < n) s.resize(n, ' ');
  return s;
}

// Borrows the streams and the machine of runCommand, so it must not outlive that call.
struct Context {
  CommandIo& io;
  Machine& m;
  std::ostream& out() { return *io.out; }

  // A password from the terminal (asked twice) or a line of standard input.
  std::string readPassword(const std::string& what) {
    // Without a terminal, or without a function to read unseen, the password comes as one line and
    // is not asked for again.
    if (io.inIsTerminal && io.readSecret) {
      std::string first = io.readSecret(what + ": ");
      std::string again = io.readSecret("Again: ");
      if (first != again) throw AdminError{1, "the two passwords differ; nothing changed"};
      return first;
    }
    std::string line;
    // Only input that has already ended is refused here; an empty line gives an empty password,
    // which the caller's own checks must judge.
    if (!std::getline(*io.in, line)) throw AdminError{1, "no password on standard input"};
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
  }
};

int userCommand(Context& cx, const std::vector<std::string>& rest) {
  Args a = parse(rest, {"--level"}, {"--csv"});
  if (a.words.empty()) throw Usage{"user needs add, password, level, remove or list"};
  const std::string& verb = a.words[0];
  Machine& m = cx.m;
  int step = passwordStep(m.env);
  // parse() lets --csv through for each verb, so the ones without a CSV form are sorted out here.
  if (a.has("--csv") && verb != "list") throw Usage{"--csv is for user list"};
  if (verb == "list") {
    wantWords(a, 1, "user list takes no more words");
    loadConfig(m);
    std::vector<UserRecord> users = loadUsers(m);
    bool csv = a.has("--csv");
    cx.out() << (csv ? "level,name" : "Level  Name") << '\n';
    for (const UserRecord& u : users) {
      // The level is a single character and needs no quoting. In the text form 7 is the width of
      // "Level" and the two blanks after it.
      if (csv) cx.out() << u.level << ',' << csvField(u.name) << '\n';
      else cx.out() << pad(std::string(1, u.level), 7) << u.name << '\n';
    }
    return 0;
  }
  if (verb == "add") {
    wantWords(a, 2, "user add needs one NAME (in quotes when it holds blanks)");
    // The password stays empty until the name has passed its check. Trailing blanks are cut before
    // the length is measured, so they do not count towards the 25.
    UserRecord u{"", a.has("--level") ? levelArg(a.get("--level")) : '0', trimRight(a.words[1])};
    if (u.name.size() > 25)
      throw Usage{"a user name has at most 25 characters (this one has " + std::to_string(u.name.size()) + ")"};
    // Taken before the first read and kept to the end of the block, the password prompt included,
    // so that what was checked still holds when the user is appended.
    InstallationLock lock(m);
    Config c = loadConfig(m);
    // The checks see only the users the new one could clash with: the first
    // of the same name, then the first with the same password.
    std::vector<UserRecord> clashing;
    if (std::optional<UserRecord> same = findUserNamed(m, u.name)) clashing.push_back(*same);
    // A name that cannot be taken is refused before the password is asked for.
    std::string early = userNameProblem(clashing, -1, u);
    if (!early.empty()) throw AdminError{1, early};
    // Passwords are compared and kept in capitals, so small and capital letters count as the same.
    u.password = upperCase(cx.readPassword("Password for " + u.name));
    // -1 says that the new user replaces none of the listed ones; the branch for changes passes
    // the user's own index instead.
    std::string problem = userProblem(clashing, -1, u, c, step);
    // The search for a user with the same password is made only once the password has passed the
    // other checks. Its result joins the list, and the same check runs again.
    if (problem.empty()) {
      if (std::optional<UserRecord> same = findUserWithPassword(m, u.password)) clashing.push_back(*same);
      problem = userProblem(clashing, -1, u, c, step);
    }
    if (!problem.empty()) throw AdminError{1, problem};
    // Adds the one record and leaves the others as they are; the other changes write the whole
    // list.
    appendUser(m, u);
    return 0;
  }
  if (verb == "remove" || verb == "password" || verb == "level") {
    wantWords(a, verb == "level" ? 3 : 2,
              "user " + verb + (verb == "level" ? " needs NAME and LEVEL" : " needs one NAME"));
    // Read before the lock is taken, so that a bad level is refused with nothing opened. The '0'
    // for the other verbs is not used.
    char level = verb == "level" ? levelArg(a.words[2]) : '0';
    InstallationLock lock(m);
    Config c = loadConfig(m);
    std::vector<UserRecord> users = loadUsers(m);
    int i = findUserByName(users, a.words[1]);
    if (i < 0) throw AdminError{1, "there is no user \"" + a.words[1] + "\""};
    if (verb == "remove") {
      users.erase(users.begin() + i);
    } else {
      // A copy is changed and checked first. The index i tells the check which entry the copy
      // stands for, and only a copy without a problem goes back into the list.
      UserRecord u = users[static_cast<size_t>(i)];
      if (verb == "level") u.level = level;
      else u.password = upperCase(cx.readPassword("New password for " + u.name));
      std::string problem = userProblem(users, i, u, c, step);
      if (!problem.empty()) throw AdminError{1, problem};
      users[static_cast<size_t>(i)] = u;
    }
    saveUsers(m, users);
    return 0;
  }
  throw Usage{"unknown user command \"" + verb + "\""};
}

void listMenu(Context& cx, const Catalogue& c) {
  // As a tree: every sub-menu followed by its entries.
  std::map<std::string, int> order;
  // Sorting the keys as text gives the tree order: 3, 31, 32, 4, where numbers would give 3, 4,
  // 31, 32.
  for (const auto& entry : c) order[std::to_string(entry.first)] = entry.first;
  for (const auto& [text, key] : order) {
    const CatalogueEntry& e = c.at(key);
    // Two blanks for each level below the first. The title column shrinks by as much, so the
    // levels line up: key 31 has 2 blanks and a title of 25, key 3 none and 27.
    std::string indent(static_cast<size_t>(keyDepth(key) - 1) * 2, ' ');
    cx.out() << pad(std::to_string(key), 5) << indent << pad(trimRight(e.title), 26 - indent.size() + 1) << " level "
             << (e.level.empty() ? "0" : e.level);
    if (isSubMenu(e)) {
      cx.out() << "  sub-menu\n";
    } else {
      cx.out() << "  " << e.directory << e.programFile;
      std::string p = trimRight(e.parameters);
      if (!p.empty()) cx.out() << ' ' << p;
      if (e.pauseAfter == "Y") cx.out() << "  [pause]";
      if (e.askParameters == "Y") cx.out() << "  [ask]";
      cx.out() << '\n';
    }
  }
}

// The warning for an entry whose program is not (yet) on the drive.
void warnWhenMissing(Context& cx, const CatalogueEntry& e) {
  // O_PATH finds the program without opening it to read. The entry is saved by now, so a miss is
  // only a warning and the command still succeeds.
  Reached r = reachDos(cx.m.drives, e.directory + e.programFile, O_PATH, Reach::Program);
  if (r.error == 0) return;
  *cx.io.err << "kelvor-admin: warning: " << e.directory << e.programFile
             << " is not on the drive: the entry runs nothing until it is there"
                " (menu add --run PROGRAM writes a script that runs a program of this machine)\n";
}

// All that can be judged from the words alone is refused before the lock is taken; what depends on
// the catalogue is checked under it.
int menuCommand(Context& cx, const std::vector<std::string>& rest) {
  Args a =
      parse(rest, {"--dir", "--program", "--params", "--level", "--run", "--args"}, {"--submenu", "--pause", "--ask"});
  if (a.words.empty()) throw Usage{"menu needs add, remove, move or list"};
  const std::string& verb = a.words[0];
  Machine& m = cx.m;
  if (verb == "list") {
    wantWords(a, 1, "menu list takes no more words");
    loadConfig(m);
    listMenu(cx, loadCatalogue(m));
    return 0;
  }
  if (verb == "add") {
    wantWords(a, 3, "menu add needs KEY and TITLE (in quotes when it holds blanks)");
    int key = keyArg(a.words[1]);
    char level = a.has("--level") ? levelArg(a.get("--level")) : '0';
    bool run = a.has("--run");
    if (a.has("--args") && !run) throw Usage{"--args are for the program of --run"};
    CatalogueEntry e;
    std::string script;
    if (a.has("--submenu")) {
      // A sub-menu runs nothing, so each option that describes a program is refused rather than
      // dropped in silence.
      if (a.has("--dir") || a.has("--program") || a.has("--params") || a.has("--pause") || a.has("--ask") || run)
        throw Usage{"a sub-menu takes only a title and --level"};
      e = subMenuEntry(a.words[2], level);
    } else if (run) {
      std::string problem = hostProgramProblem(a.get("--run"));
      if (!problem.empty()) throw AdminError{1, problem};
      // The script is only built in memory here. It is written after the key and the entry have
      // passed their checks, so a refused command leaves no script behind.
      script = wrapperScript(a.get("--run"), argumentWords(a.get("--args")));
      // An empty --dir or --program still counts as given and does not fall back to the default.
      e = programEntry(a.words[2], a.has("--dir") ? a.get("--dir") : "C:\\BIN\\",
                       a.has("--program") ? a.get("--program") : wrapperName(a.get("--run")), a.get("--params"), level,
                       a.has("--pause"), a.has("--ask"));
    } else {
      if (!a.has("--dir") || !a.has("--program"))
        throw Usage{"a program entry needs --dir and --program, or --run PROGRAM"};
      e = programEntry(a.words[2], a.get("--dir"), a.get("--program"), a.get("--params"), level, a.has("--pause"),
                       a.has("--ask"));
    }
    InstallationLock lock(m);
    loadConfig(m);
    Catalogue c = loadCatalogue(m);
    // An entry is not replaced by add, whatever its content; it has to be removed first.
    if (c.count(key)) throw AdminError{1, "key " + std::to_string(key) + " holds an entry already; remove it first"};
    std::string problem = entryProblem(c, key, e);
    if (!problem.empty()) throw AdminError{1, problem};
    // Written before the catalogue: if this throws, no entry is saved that points to a missing
    // script.
    if (run) writeWrapper(m.drives, e.directory, e.programFile, script);
    c[key] = e;
    saveCatalogue(m, c);
    // With --run the script has just been written, and a sub-menu has no program to look for.
    if (!run && !isSubMenu(e)) warnWhenMissing(cx, e);
    return 0;
  }
  if (verb == "remove" || verb == "move") {
    wantWords(a, verb == "move" ? 3 : 2,
              verb == "move" ? "menu move needs KEY and NEWKEY" : "menu remove needs one KEY");
    int key = keyArg(a.words[1]);
    int to = verb == "move" ? keyArg(a.words[2]) : 0;
    InstallationLock lock(m);
    loadConfig(m);
    Catalogue c = loadCatalogue(m);
    // Both functions change only the loaded catalogue and answer with the problem, or an empty
    // text. After a problem nothing is saved, so a half-made move cannot reach the drive.
    std::string problem = verb == "move" ? moveEntry(c, key, to) : removeEntry(c, key);
    if (!problem.empty()) throw AdminError{1, problem};
    saveCatalogue(m, c);
    return 0;
  }
  throw Usage{"unknown menu command \"" + verb + "\""};
}

int configCommand(Context& cx, const std::vector<std::string>& rest) {
  Args a = parse(rest, {}, {});
  if (a.words.empty()) throw Usage{"config needs get or set"};
  const std::string& verb = a.words[0];
  Machine& m = cx.m;
  // The password item is shown only as set or empty, both in the full list and when asked for by
  // name.
  auto shown = [](const Config& c, int item) {
    if (configItem(item).kind == ItemKind::Password) return std::string(c.masterPassword.empty() ? "(empty)" : "(set)");
    return configValue(c, item);
  };
  if (verb == "get") {
    if (a.words.size() > 2) throw Usage{"config get takes at most one ITEM"};
    Config c = loadConfig(m);
    if (a.words.size() == 1) {
      for (int i = 1; i <= kConfigItems; ++i)
        cx.out() << pad(std::to_string(i), 3) << pad(configItem(i).name, 21) << shown(c, i) << '\n';
      return 0;
    }
    // Items are numbered from 1, which leaves 0 free to mean that there is no such item.
    int item = configItemNumber(a.words[1]);
    if (item == 0) throw Usage{"no configuration item \"" + a.words[1] + "\" (config get lists them)"};
    cx.out() << shown(c, item) << '\n';
    return 0;
  }
  if (verb == "set") {
    if (a.words.size() < 2) throw Usage{"config set needs ITEM and VALUE"};
    int item = configItemNumber(a.words[1]);
    if (item == 0) throw Usage{"no configuration item \"" + a.words[1] + "\" (config get lists them)"};
    bool password = configItem(item).kind == ItemKind::Password;
    // Words on a command line can be seen in the list of processes, so a password given as VALUE
    // is refused, not used.
    if (password && a.words.size() != 2)
      throw Usage{"the master password is read from the terminal or standard input, never from the command line"};
    if (!password && a.words.size() != 3)
      throw Usage{"config set needs ITEM and one VALUE (in quotes when it holds blanks)"};
    InstallationLock lock(m);
    Config c = loadConfig(m);
    std::string value = password ? cx.readPassword("Master password") : a.words[2];
    // Changes c in memory and answers with an empty text when the value was taken; the file is
    // untouched until saveConfig.
    std::string problem = setConfigValue(c, item, value);
    // The full-screen program's words, and the item as the command named it.
    if (!problem.empty()) problem = std::string(configItem(item).name) + ": " + problem;
    // A bad VALUE is wrong use and gives 2. A password was typed after the command line had been
    // accepted, so refusing it is a failure and gives 1.
    if (!problem.empty()) throw(password ? AdminError{1, problem} : AdminError{2, problem});
    if (password) {
      // Compared with the password as setConfigValue stored it in c. An empty master password
      // clashes with nobody, so it can be cleared while some user has none.
      for (const UserRecord& u : loadUsers(m))
        if (upperCase(u.password) == c.masterPassword && !c.masterPassword.empty())
          throw AdminError{1, "user \"" + u.name + "\" has this password; choose another"};
    }
    saveConfig(m, c);
    return 0;
  }
  throw Usage{"unknown config command \"" + verb + "\""};
}

void printLines(Context& cx, const std::vector<std::string>& lines) {
  for (const std::string& l : lines) cx.out() << l << '\n';
}

// How a report prints its lines.
enum class Form { Text, Csv, Json };

// what is the heading of the first column, user or program. Hours are summed as whole tenths and
// become text only here.
void printTotalsCsv(Context& cx, const Totals& totals, const std::string& what) {
  cx.out() << what << ",hours,count\n";
  for (const auto& [name, t] : totals)
    cx.out() << csvField(name) << ',' << tenthsText(t.tenths) << ',' << t.count << '\n';
}

// One object a line, with what as the name of its first field. Hours and count are written as
// numbers, without quotes.
void printTotalsJson(Context& cx, const Totals& totals, const std::string& what) {
  for (const auto& [name, t] : totals) {
    std::string line;
    JsonObject(line)
        .text(what, name)
        .number("hours", tenthsText(t.tenths))
        .number("count", std::to_string(t.count))
        .end();
    cx.out() << line << '\n';
  }
}

// A report's lines go out in large writes as the log is read, never held
// all at once.
struct ReportOut {
  std::ostream& to;
  std::string text;
  // Lines collect until there are 64 KiB, so the buffer can pass that mark by one line. What is
  // left at the end goes out only when the caller calls flush().
  void endLine() {
    text += '\n';
    if (text.size() >= (size_t{64} << 10)) flush();
  }
  void flush() {
    to.write(text.data(), static_cast<std::streamsize>(text.size()));
    text.clear();
  }
  // Comma-separated fields, each quoted where it must be.
  ReportOut& csv(std::string_view field, bool first = false) {
    if (!first) text += ',';
    appendCsvField(text, field);
    return *this;
  }
};

// The records of the month; JSON lines have the names of the CSV heading,
// the hours a number, and no heading of their own.
void printRecords(Context& cx, const std::string& what, Form form, std::string_view month) {
  // Each of the three logs takes the same path: a heading, then every record is split into fields
  // and added in the chosen form. An empty month stands for a report without --month.
  Machine& m = cx.m;
  const LogFormat& log = what == "sessions" ? kSessionLog : what == "denied" ? kDenyLog : programRunsLog(m, month);
  // A file that is no Kelvor log is refused before a line is printed.
  checkLog(m, log);
  ReportOut out{cx.out(), {}};
  const bool csv = form == Form::Csv, json = form == Form::Json;
  auto heading = [&](const std::string& csvNames, const std::string& text) {
    if (json) return;
    out.text += csv ? csvNames : text;
    out.endLine();
  };
  // Counted only for refused passwords, whose text form ends with a footing that gives the number.
  int64_t count = 0;
  if (what == "sessions") {
    heading("user,date,login,logoff,hours", sessionHeading());
    scanLog(m, log, month, [&](std::string_view r) {
      SessionLine l = sessionLine(r);
      // The hours pass through whole tenths, so that CSV and JSON show them in the same form as
      // the totals do.
      std::string hours = tenthsText(hoursTenths(l.hours));
      // Times are trimmed for CSV and JSON, where padding would become part of the value; the text
      // form gets the record as it was split.
      if (csv) out.csv(l.user, true).csv(l.date).csv(trimBoth(l.login)).csv(trimBoth(l.logoff)).csv(hours);
      else if (json)
        JsonObject(out.text)
            .text("user", l.user)
            .text("date", l.date)
            .text("login", trimBoth(l.login))
            .text("logoff", trimBoth(l.logoff))
            .number("hours", hours)
            .end();
      else appendSessionText(out.text, l);
      out.endLine();
      return false;
    });
  } else if (what == "programs") {
    heading("program,user,date,start,end,hours", programHeading());
    scanLog(m, log, month, [&](std::string_view r) {
      ProgramLine l = programLine(r);
      std::string hours = tenthsText(hoursTenths(l.hours));
      if (csv) out.csv(l.program, true).csv(l.user).csv(l.date).csv(trimBoth(l.start)).csv(trimBoth(l.end)).csv(hours);
      else if (json)
        JsonObject(out.text)
            .text("program", l.program)
            .text("user", l.user)
            .text("date", l.date)
            .text("start", trimBoth(l.start))
            .text("end", trimBoth(l.end))
            .number("hours", hours)
            .end();
      else appendProgramText(out.text, l);
      out.endLine();
      return false;
    });
  } else {
    heading("date,time,password", deniedHeading());
    scanLog(m, log, month, [&](std::string_view r) {
      DenyLine l = denyLine(r);
      if (csv) out.csv(l.date, true).csv(l.time).csv(l.password);
      else if (json) JsonObject(out.text).text("date", l.date).text("time", l.time).text("password", l.password).end();
      else appendDeniedText(out.text, l);
      out.endLine();
      ++count;
      return false;
    });
    if (form == Form::Text) {
      out.text += deniedFooting(count);
      out.endLine();
    }
  }
  // Sends the last lines, which have not filled the buffer.
  out.flush();
}

// Without --totals a report is the records of the month; with it, only
// the hours and the count by user (sessions) or by program (programs).
int reportCommand(Context& cx, const std::vector<std::string>& rest) {
  Args a = parse(rest, {"--month"}, {"--csv", "--json", "--totals"});
  // The single word is the kind of report; it is checked further down, together with the options
  // that do not go with it.
  if (a.words.size() != 1) throw Usage{"report needs one of sessions, programs, denied"};
  std::string month;
  if (a.has("--month")) {
    std::optional<std::string> mm = parseMonth(a.get("--month"));
    if (!mm) throw Usage{"a month is MM-YYYY, like 03-2027, not \"" + a.get("--month") + "\""};
    month = *mm;
  }
  const std::string& what = a.words[0];
  bool totals = a.has("--totals");
  if (a.has("--csv") && a.has("--json")) throw Usage{"a report is --csv or --json, not both"};
  Form form = a.has("--csv") ? Form::Csv : a.has("--json") ? Form::Json : Form::Text;
  if (what != "sessions" && what != "programs" && what != "denied")
    throw Usage{"report needs one of sessions, programs, denied, not \"" + what + "\""};
  if (what == "denied" && totals) throw Usage{"refused passwords have no hours to total"};
  Machine& m = cx.m;
  // Comes after the checks of the words, so that wrong use is reported as such even on a drive
  // without an installation.
  needInstallation(m);
  if (!totals) {
    printRecords(cx, what, form, month);
    return 0;
  }
  bool sessions = what == "sessions";
  // The whole log is added up before the first line is printed, as a name's total is known only at
  // the end.
  Totals t = sessions ? totalsByUser(m, month) : totalsByProgram(m, month);
  if (form == Form::Csv) printTotalsCsv(cx, t, sessions ? "user" : "program");
  else if (form == Form::Json) printTotalsJson(cx, t, sessions ? "user" : "program");
  else printLines(cx, totalsReport(sessions ? "Hours by user" : "Hours by program", t));
  return 0;
}

// Looks the word up among the Kelvors running at this moment, so a slot from an earlier listing
// may be gone or taken by another.
LiveSlot namedSession(Machine& m, const std::string& word) {
  needInstallation(m);
  std::optional<LiveSlot> s = findSession(liveSessions(m), word);
  if (!s) throw AdminError{1, "no Kelvor runs on slot or terminal \"" + word + "\" (kelvor-admin who lists them)"};
  return *s;
}

int whoCommand(Context& cx, const std::vector<std::string>& rest) {
  Args a = parse(rest, {}, {"--csv", "--json"});
  wantWords(a, 0, "who takes no more words");
  if (a.has("--csv") && a.has("--json")) throw Usage{"who takes --csv or --json, not both"};
  needInstallation(cx.m);
  ListFormat f = a.has("--csv") ? ListFormat::Csv : a.has("--json") ? ListFormat::Json : ListFormat::Text;
  std::string text;
  // The time comes from the caller, not from the clock. The lines are joined first and written in
  // one go.
  for (const std::string& line : whoLines(liveSessions(cx.m), cx.io.now, f)) text += line + "\n";
  cx.out() << text;
  return 0;
}

// On a terminal of its own: the machine of the commands has none.
int watchCommand(Context& cx, const std::vector<std::string>& rest) {
  Args a = parse(rest, {}, {});
  wantWords(a, 1, "watch needs one SLOT or TERMINAL");
  // The Kelvor is looked for before the terminal is taken over, so a wrong slot is reported on an
  // untouched screen.
  LiveSlot s = namedSession(cx.m, a.words[0]);
  if (!cx.io.inIsTerminal) throw AdminError{1, "watch needs a terminal"};
  // Becomes false when the watched Kelvor ends; leaving the view by hand keeps it true and gives
  // 0. The block below closes the second machine before the message about that is written.
  bool alive = true;
  {
    HostBackend backend;
    Machine m(backend);
    m.drives = cx.m.drives;
    try {
      alive = watchSession(m, s);
    } catch (const Terminated& t) {
      // The usual status for an end by a signal: SIGTERM, 15, gives 143.
      return 128 + t.signal;
    }
  }
  if (!alive) throw AdminError{1, "the Kelvor of slot " + std::to_string(s.slot) + " has ended"};
  return 0;
}

int logoffCommand(Context& cx, const std::vector<std::string>& rest) {
  Args a = parse(rest, {"--message"}, {});
  wantWords(a, 1, "logoff needs one SLOT or TERMINAL");
  std::string message = a.get("--message");
  // A message that logoffMessageText would alter is refused, so the user sees exactly what was
  // typed or nothing.
  if (message.size() > kLogoffMessageWidth || logoffMessageText(message) != message)
    throw Usage{"a message is at most " + std::to_string(kLogoffMessageWidth) + " printable ASCII characters"};
  LiveSlot s = namedSession(cx.m, a.words[0]);
  // An empty reason means that there is a session to end. Asked before sending, so that no request
  // is left for a Kelvor without one.
  std::string why = noSessionReason(s.record.state);
  if (!why.empty()) throw AdminError{1, "slot " + std::to_string(s.slot) + ": " + why};
  why = sendLogoff(cx.m, s, message);
  if (!why.empty()) throw AdminError{1, "slot " + std::to_string(s.slot) + ": " + why};
  // When the wait runs out the command fails, but the request is not withdrawn here: the Kelvor
  // may still act on it later.
  if (!waitLoggedOff(cx.m, s, 15))
    throw AdminError{1,
                     "slot " + std::to_string(s.slot) + ": the request is there, but the Kelvor has not taken it yet"};
  cx.out() << "logged off " << s.record.state.user << " (slot " << s.slot << ")\n";
  return 0;
}

// The master password, asked once; a wrong one (or none set) ends the run
// before anything else is read or changed. Each check counts against the
// caller: after three wrong ones in a row none is checked for a while.
void checkMasterPassword(Context& cx) {
  Config c = loadConfig(cx.m);
  // Must come before the comparison: with no password set, an empty line would be equal to it.
  if (c.masterPassword.empty())
    throw AdminError{1,
                     "this installation has no master password yet, and without one nothing is done here; "
                     "root or a member of its group sets it with 'kelvor-admin config set masterPassword'"};
  const Guesser& g = cx.io.guesser;
  // Asked before the password is read, so a caller who is locked out is not prompted at all. The
  // turn is handed on to guessWrong if the answer is wrong.
  GuessTurn turn = startGuess(cx.m, g.uid);
  if (turn.locked)
    throw AdminError{1, "this needs the master password, and after three wrong ones none is checked for " +
                            std::to_string(turn.secondsLeft) + " seconds; nothing done"};
  std::string typed;
  // If the input has already ended, typed stays empty and fails below like any wrong password,
  // since the stored one is not empty.
  if (cx.io.inIsTerminal && cx.io.readSecret) {
    typed = cx.io.readSecret("Master password: ");
  } else if (std::getline(*cx.io.in, typed)) {
    if (!typed.empty() && typed.back() == '\r') typed.pop_back();
  }
  if (upperCase(typed) != upperCase(c.masterPassword)) {
    guessWrong(cx.m, g, turn, typed);
    throw AdminError{1, "this needs the master password; nothing done"};
  }
  // Reached only after a match; both outcomes are reported under the caller's user number.
  guessRight(cx.m, g.uid);
}

// Works on DIR, whatever directory was drive C until now: the root is replaced before
// initInstallation runs.
int initCommand(CommandIo& io, const std::vector<std::string>& rest, Machine& m) {
  Args a = parse(rest, {"--group"}, {"--demo"});
  // --group= gives the option an empty value, which must not pass for a command without --group.
  if (a.has("--group") && a.get("--group").empty()) throw Usage{"--group needs the name of a group"};
  if (a.words.size() != 1 || a.words[0].empty()) throw Usage{"init needs one DIR"};
  std::error_code ec;
  std::filesystem::path dir = std::filesystem::absolute(a.words[0], ec);
  // Asked before the directory is made: one that was there already keeps the permissions its owner
  // gave it, a new one gets 0755.
  bool made = !std::filesystem::exists(dir, ec);
  std::filesystem::create_directories(dir, ec);
  // The drive's programs are for everyone to run, its root for nobody else
  // to write, whatever the umask.
  if (made && !ec)
    std::filesystem::permissions(dir,
                                 std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                     std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                     std::filesystem::perms::others_exec,
                                 ec);
  // Catches a failure of the steps above and a DIR that exists but is a plain file.
  if (ec || !std::filesystem::is_directory(dir)) throw AdminError{1, "cannot make the directory " + dir.string()};
  m.drives.roots['C' - 'A'] = dir;
  initInstallation(m, io.binDir, a.has("--demo"), a.get("--group"));
  return 0;
}

}  // namespace

// Takes --drive out wherever it stands before "--", so the commands need not know it; the last one
// counts. After an erase the index stays, because the next argument has moved into its place. A
// final --drive without a value is left in the list for runCommand to refuse.
std::optional<std::string> takeDriveOption(std::vector<std::string>& args) {
  std::optional<std::string> dir;
  for (size_t i = 0; i < args.size() && args[i] != "--";) {
    if (args[i] == "--drive" && i + 1 < args.size()) {
      dir = args[i + 1];
      args.erase(args.begin() + static_cast<std::ptrdiff_t>(i), args.begin() + static_cast<std::ptrdiff_t>(i) + 2);
    } else if (args[i].rfind("--drive=", 0) == 0) {
      // 8 is the length of "--drive=".
      dir = args[i].substr(8);
      args.erase(args.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
  return dir;
}

// The one way in: what the commands throw is caught here, printed with the program's name and
// turned into a status. Help and version are answered before a drive is looked for.
int runCommand(const std::vector<std::string>& argsIn, CommandIo& io) {
  std::vector<std::string> args = argsIn;
  std::ostream& err = *io.err;
  // The time is the one the caller gives, so records and reports of one command share a single
  // moment.
  HeadlessBackend backend(io.now);
  Machine m(backend);
  m.env = io.env;
  m.drives = io.drives;
  try {
    if (args.empty()) throw Usage{"a command is needed"};
    if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
      *io.out << kUsage;
      return 0;
    }
    if (args[0] == "--version") {
      *io.out << "kelvor-admin " << KELVOR_VERSION << '\n';
      return 0;
    }
    if (std::optional<std::string> dir = takeDriveOption(args)) {
      std::error_code ec;
      m.drives.roots['C' - 'A'] = std::filesystem::absolute(*dir, ec);
    }
    for (const std::string& s : args) {
      if (s == "--") break;
      // What takeDriveOption left behind: a --drive at the end of the line with nothing after it.
      if (s == "--drive") throw Usage{"--drive needs a value"};
    }
    // Asked again, because a line of nothing but --drive DIR is empty once the option is taken
    // out.
    if (args.empty()) throw Usage{"a command is needed"};
    std::string command = args[0];
    std::vector<std::string> rest(args.begin() + 1, args.end());
    // Help wins over the command wherever it stands among the later words, even where it would be
    // the value of an option, and nothing is changed then.
    for (const std::string& r : rest)
      if (r == "--help" || r == "-h") {
        *io.out << kUsage;
        return 0;
      }
    if (!m.drives.mapped('C')) throw AdminError{1, "drive C has no directory (set KELVOR_DRIVE_C or give --drive)"};
    Context cx{io, m};
    if (io.masterPasswordFirst) {
      // Refused before the password is asked for, since no password would allow it on this path.
      if (command == "init")
        throw AdminError{1,
                         "init is for root or a member of the installation's group; here the other commands "
                         "work on the installation's drive, with its master password"};
      // Throws unless the password is right, so none of the commands below is reached without it.
      checkMasterPassword(cx);
    }
    if (command == "init") return initCommand(io, rest, m);
    if (command == "user") return userCommand(cx, rest);
    if (command == "menu") return menuCommand(cx, rest);
    if (command == "config") return configCommand(cx, rest);
    if (command == "report") return reportCommand(cx, rest);
    if (command == "who") return whoCommand(cx, rest);
    if (command == "watch") return watchCommand(cx, rest);
    if (command == "logoff") return logoffCommand(cx, rest);
    throw Usage{"unknown command \"" + command + "\""};
  } catch (const Usage& u) {
    err << "kelvor-admin: " << u.message << "\nTry 'kelvor-admin --help'.\n";
    return 2;
  } catch (const AdminError& e) {
    err << "kelvor-admin: " << e.message << '\n';
    return e.status;
  } catch (const ProgramExit& e) {
    // Thrown by code shared with the full program and may carry no text, so a plain word stands in
    // for it.
    err << "kelvor-admin: " << (e.message.empty() ? "failed" : e.message) << '\n';
    return 1;
  } catch (const std::exception& e) {
    // Covers the standard library's own errors, such as a file system call that throws.
    err << "kelvor-admin: " << e.what() << '\n';
    return 1;
  }
}

}  // namespace kelvor::admin
