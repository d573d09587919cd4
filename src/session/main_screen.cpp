/*
 * Draws the main screen and runs its key loop until a key or the idle limit decides what comes
 * next. Hot keys either return the Flow of their tool or come back to the loop; an ordinary key
 * clears the way for the menu. In the modes with login, F10, idling and the administrator's
 * request each write the session record before they return to the gate, because the next login
 * starts with an empty session.
 */
#include "session/main_screen.h"

#include "console/date_text.h"
#include "console/screen.h"
#include "session/config.h"
#include "session/login.h"
#include "session/not_set_up.h"
#include "session/syslog_records.h"
#include "system/files.h"
#include "system/services.h"

namespace kelvor {

// Without a blank, find gives npos and the whole name is returned.
std::string firstNameOf(std::string_view userName) {
  size_t blank = userName.find(' ');
  return std::string(userName.substr(0, blank));
}

// The dots make each greeting 19 characters long: from column 17 it ends in column 35, where the
// name begins over the last dot.
std::string greetingFor(int hour) {
  if (hour < 12) return "Good morning.......";
  if (hour < 18) return "Good afternoon.....";
  return "Good evening.......";
}

// At minute 58, 3 ahead gives 8 + 3 = 11, so 1. One subtraction is enough for up to 10 minutes
// ahead.
int minuteDigitAhead(Machine& m, int ahead) {
  int d = m.dateTime().minute % 10 + ahead;
  return d > 9 ? d - 10 : d;
}

bool masterSession(const Kelvor& k) { return upperCase(k.session.typedPassword) == upperCase(k.config.masterPassword); }

namespace {

// Decides both whether the F3 label shows and whether the key works, so the two agree. Mode 1 asks
// for no level.
bool shellAllowed(const Kelvor& k) {
  return k.config.securityMode == 1 || levelValue(k.session.userLevel) >= k.config.dosShellLevel;
}

bool mailAvailable(const Kelvor& k) { return k.config.mailEnabled == "Y" && k.config.securityMode > 1; }

void setTitleColours(Kelvor& k) { setColours(k.m.video, k.config.titleForeground, k.config.titleBackground); }

// A title of 80 characters or more cannot be centred; it shows from column 1, cut to the row.
void printTitle(Kelvor& k) {
  const std::string& t = k.config.organisationTitle;
  // A title of 30 characters starts at column 25, one of 79 at column 1; 80 give 0, which is off
  // the screen.
  int col = 40 - static_cast<int>(t.size() / 2);
  if (col >= 1) {
    printLineAt(k.m, 5, col, t);
  } else {
    printAt(k.m, 5, 1, t.substr(0, 80));
  }
}

void drawMainScreen(Kelvor& k, Tools& tools) {
  Machine& m = k.m;
  const Config& c = k.config;
  setColours(m.video, c.mainForeground, c.mainBackground);
  clearScreen(m.video);
  std::string firstName = firstNameOf(k.session.userName);
  setTitleColours(k);
  // A title of one or two characters counts as none, and the box is then a row shorter.
  bool titled = c.organisationTitle.size() > 2;
  drawBox(m, 1, 10, titled ? 6 : 5, 70, 4, c.titleAttr, c.plainAttr);
  setActivity(k, "main screen");
  DateTime today = m.dateTime();
  if (std::string n = dateText(today, "N"); !n.empty()) printLineAt(m, 2, 12, n);
  if (std::string w = dateText(today, "W"); !w.empty()) printLineAt(m, 3, 12, w);
  startMainClock(k);
  printAt(m, 2, 35, "Kelvor V1.1");
  if (titled) printTitle(k);
  printAt(m, 24, 1, std::string(80, ' '));
  printAt(m, 25, 1, std::string(80, ' '));
  // The gaps in this line are filled below by F3 at column 10 and F6 at column 33, if the session
  // may use them.
  printAt(m, 24, 1, "F1-help                F5-calc           F7-SysInfo  F10-quit/logoff  ESC=backup");
  printAt(m, 25, 16, "To select use: \x18, \x19 and \x11\xC4\xD9, or the first Letter ");
  if (shellAllowed(k)) printAt(m, 24, 10, "F3-DOS shell");
  if (mailAvailable(k)) {
    tools.checkMail(k);
    // Set again, so that the label does not depend on the colours checkMail leaves.
    setTitleColours(k);
    printAt(m, 24, 33, "F6-Mail");
  }
  drawBox(m, 11, 15, 15, 65, 4, c.boxAttr, c.plainAttr);
  setColours(m.video, c.boxForeground, c.boxBackground);
  printAt(m, 12, 17, greetingFor(m.dateTime().hour));
  printLineAt(m, 12, 35, firstName);
  printLineAt(m, 13, 17, "Please make a selection from below or press");
  printLineAt(m, 14, 17, "any key to continue with Kelvor. ");
  followCursor(m, 12, 17);
  // Drawn at 10:47, the screen logs off at 10:50. The key loop itself does not move this on after
  // a hot key.
  k.idleMinute = minuteDigitAhead(m, kMainScreenIdleMinutes);
}

void leaveForMenu(Kelvor& k) {
  Machine& m = k.m;
  setColours(m.video, k.config.mainBackground, k.config.mainBackground);
  for (int r = 10; r <= 16; ++r) printLineAt(m, r, 1, std::string(69, ' '));
  setTitleColours(k);
  // Only 69 columns, so that "ESC=backup", from column 71, stays on the row.
  printAt(m, 24, 1, std::string(69, ' '));
}

}  // namespace

Flow quitOrLogoff(Kelvor& k, Tools& tools) {
  Machine& m = k.m;
  if (k.config.securityMode >= 2) {
    tools.writeSessionRecord(k);
    stopMainClock(k);
    // Read again after the record is written, so the next login works with the current settings
    // and endUnlessSetUp checks those.
    readConfig(k);
    endUnlessSetUp(k);
    return Flow::SessionGate;
  }
  stopMainClock(k);
  setColours(m.video, 7, 0);
  clearScreen(m.video);
  // DOS keeps a directory for each drive: this sets the root on the current one, the call after
  // selectDrive on C:.
  changeDirectory(m, "\\");
  enablePrintScreen(m);
  m.printLine("");
  m.printLine("Type KELVOR to return to program.");
  selectDrive(m, "C:");
  changeDirectory(m, "\\");
  return Flow::End;
}

Flow logoffByAdministrator(Kelvor& k, Tools& tools) {
  constexpr int kShownSeconds = 10;
  Machine& m = k.m;
  const Config& c = k.config;
  m.logoffRequested = false;
  setActivity(k, "logging off");  // no further request is taken
  stopMainClock(k);
  if (sessionOpen(k)) {
    // Logged before the name gets its "* ", the mark that the idle logoff also puts into the
    // session record.
    syslogForcedLogoff(k, k.logoffMessage);
    k.session.userName = "* " + k.session.userName;
    tools.writeSessionRecord(k);
    releaseFile(m, k.launchMarker, true);  // a launch it cut would log the session again
  }
  setColours(m.video, c.mainForeground, c.mainBackground);
  clearScreen(m.video);
  drawBox(m, 9, 8, 15, 73, 4, c.boxAttr, c.plainAttr);
  setColours(m.video, c.boxForeground, c.boxBackground);
  printAt(m, 11, 11, "The administrator has ended this session.");
  printAt(m, 13, 11, k.logoffMessage);
  // The message stays for 10 seconds or until a key; a key already waiting ends it at once. The
  // keys are then cleared so that none reaches the next screen.
  Micros until = m.now() + kShownSeconds * kSecond;
  while (!m.keyWaiting() && m.now() < until) m.idle(until);
  m.keys.clear();
  return Flow::SessionGate;
}

std::optional<Flow> showMainScreen(Kelvor& k, Tools& tools) {
  Machine& m = k.m;
  drawMainScreen(k, tools);
  for (;;) {
    bool have = m.keyWaiting();
    KeyCode key = have ? m.takeKey() : KeyCode{0};
    if (have && key == key::F10) return quitOrLogoff(k, tools);
    if (have && key == key::F1) return tools.showHelp(k);
    if (have && key == key::F5) {
      tools.runCalculator(k);
      // The key has been used up; left true, it would count as an ordinary key and open the menu.
      have = false;
    }
    if (have && key == key::F7) {
      if (tools.showSystemInfo(k)) return tools.runAdminMenu(k);
      have = false;
    }
    // A hot key whose condition fails, such as F9 without the master password, falls through and
    // opens the menu like an ordinary key.
    if (have && key == key::F9 && masterSession(k)) return tools.runAdminMenu(k);
    if (have && key == key::F3 && shellAllowed(k)) return tools.runDosShell(k);
    if (have && key == key::F6 && mailAvailable(k)) {
      tools.runMail(k);
      have = false;
    }
    // Tested before the break, so an ordinary key pressed in the idle minute still ends in the
    // logoff.
    if (k.config.securityMode > 1 && m.dateTime().minute % 10 == k.idleMinute) {
      stopMainClock(k);
      k.session.userName = "* " + k.session.userName;
      tools.writeSessionRecord(k);
      return Flow::SessionGate;
    }
    if (have) break;
    // Waking at each minute lets the test above see the digit change; without login there is no
    // idle limit, so only a key needs to end the wait.
    m.idle(k.config.securityMode > 1 ? m.nextMinute() : kNever);
  }
  leaveForMenu(k);
  return std::nullopt;
}

}  // namespace kelvor
