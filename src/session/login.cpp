#include "session/login.h"

#include <algorithm>
#include <optional>

#include "console/date_text.h"
#include "console/screen.h"
#include "machine/dos_error.h"
#include "session/error_box.h"
#include "session/login_attempts.h"
#include "session/main_screen.h"
#include "session/screen_saver.h"
#include "session/syslog_records.h"
#include "session/user_file.h"
#include "system/descendants.h"
#include "system/files.h"
#include "system/services.h"

namespace kelvor {

namespace {

constexpr int kAttempts = 3;
constexpr int kDarkSeconds = 30;
constexpr int kManyUsers = 40;  // from here on the search says that it may take a while

void setMainColours(Kelvor& k) { setColours(k.m.video, k.config.mainForeground, k.config.mainBackground); }

void drawPasswordScreen(Kelvor& k) {
  Machine& m = k.m;
  const Config& c = k.config;
  setActivity(k, "password screen");
  setMainColours(k);
  clearScreen(m.video);
  drawBox(m, 10, 30, 15, 50, 4, c.boxAttr, c.plainAttr);
  setColours(m.video, c.boxForeground, c.boxBackground);
  printAt(m, 11, 33, "Enter Password");
  setMainColours(k);
  printAt(m, 13, 36, std::string(8, ' '));
  followCursor(m, 13, 36);  // each star typed moves it on
}

// The typed password: up to eight keys, ended by Enter or by a ninth key
// (which is dropped). Nothing when the screen saver came first.
std::optional<std::string> readPassword(Kelvor& k) {
  Machine& m = k.m;
  std::string dropped(1, '\0');
  while (keyAvailable(m) == -1) readKey(m, dropped);
  int saverMinute = minuteDigitAhead(m, 5);
  std::string typed;
  int count = 0;
  for (;;) {
    if (m.dateTime().minute % 10 == saverMinute) {
      runScreenSaver(k);
      return std::nullopt;
    }
    if (!m.keyWaiting()) {
      m.idle(m.nextMinute());
      continue;
    }
    KeyCode key = m.takeKey();
    if (isExtended(key)) continue;
    if (++count == 9 || key == key::Enter) return typed;
    typed += upperCase(std::string(1, static_cast<char>(key)));
    printAt(m, 13, 35 + count, "*");
  }
}

// The user that the password opens a session for, if any.
std::optional<UserMatch> checkPassword(Kelvor& k, const std::string& typed) {
  Machine& m = k.m;
  if (typed.empty() || typed[0] == ' ') return std::nullopt;
  if (typed == upperCase(k.config.masterPassword)) return UserMatch{"System_Administrator ", "9"};
  if (fileExists(m, kUserFile) != 0) {
    k.errorCode = doserr::FileMissing;
    showError(k);
    throw ProgramExit{doserr::FileMissing, ""};
  }
  if (userRecordCount(m) >= kManyUsers) {
    setMainColours(k);
    printAt(m, 22, 22, "Please wait, checking password");
    followCursor(m, 22, 22);
  }
  return findUser(m, typed);
}

void refuse(Kelvor& k, const std::string& typed, int attemptsLeft) {
  Machine& m = k.m;
  setMainColours(k);
  printLineAt(m, 21, 10, "Your password is not in the Kelvor database, Please retry.");
  printLineAt(m, 22, 10, "You have" + numberText(attemptsLeft) + "more attempts before Kelvor will lock you out");
  printLineAt(m, 23, 10, "and sound the alarm.");
  followCursor(m, 21, 10);
  appendDenyRecord(m, typed);
  waitSeconds(m, 6);
}

// Dark and deaf: 0 on 0, and keys typed meanwhile are dropped by the next
// password screen.
void stayDark(Kelvor& k, int seconds) {
  setActivity(k, "locked out");
  setColours(k.m.video, 0, 0);
  clearScreen(k.m.video);
  waitSeconds(k.m, static_cast<unsigned>(seconds));
}

}  // namespace

bool sessionOpen(const Kelvor& k) { return k.config.securityMode >= 2 && !k.session.loginDate.empty(); }

void alarmAndLock(Kelvor& k) {
  Machine& m = k.m;
  int background = 0;  // the colour operation gets 8 as it is; the screen shows it as 0
  for (int f = 100; f < 8000; f += 3) {
    m.queueTone(f - 50, 0.1);
    setColours(m.video, 1, background);
    clearScreen(m.video);
    if (++background > 8) background = 0;
    m.queueTone(f, 0.1);
  }
  // A Kelvor started on this terminal (or from this SSH client) from now on
  // is dark for the rest of it.
  markDark(m, loginKey(k.terminal, remoteAddress(m.env)), kDarkSeconds);
  stayDark(k, kDarkSeconds);
}

Flow runLogin(Kelvor& k) {
  k.session = Session{};  // the last one ended with its logoff
  endDescendants();       // nothing the last session started sees this login
  // The attempts are those of the terminal, or of the SSH client, whichever
  // Kelvor on this drive used them: each password screen starts from what
  // the counter file says.
  const std::string key = loginKey(k.terminal, remoteAddress(k.m.env));
  for (;;) {
    LoginState state = loginState(k.m, key);
    if (state.darkSeconds > 0) {
      stayDark(k, state.darkSeconds);  // another Kelvor's lockout on this terminal
      continue;
    }
    drawPasswordScreen(k);
    std::optional<std::string> typed = readPassword(k);
    if (!typed) {
      clearRefusals(k.m, key);  // the screen saver gives back every attempt
      continue;
    }
    // A parallel login of the same SSH client may have locked it while this
    // screen waited: its next attempt is no check either.
    if (loginState(k.m, key).darkSeconds > 0) continue;
    if (std::optional<UserMatch> user = checkPassword(k, *typed)) {
      clearRefusals(k.m, key);
      DateTime now = k.m.dateTime();
      k.session.userName = user->name;
      k.session.userLevel = user->level;
      k.session.typedPassword = *typed;
      k.session.loginTime = dosTime(now);
      k.session.loginDate = dosDate(now);
      return Flow::SessionStart;
    }
    int refusals = countRefusal(k.m, key);
    syslogRefusal(k, k.terminal, refusals);
    int attemptsLeft = std::max(0, kAttempts - refusals);
    refuse(k, *typed, attemptsLeft);
    if (attemptsLeft == 0) alarmAndLock(k);
  }
}

}  // namespace kelvor
