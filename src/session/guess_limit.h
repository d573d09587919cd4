// The password checks of the companion programs (the master password of
// kelvor-admin, the name and password kelvor-mail is handed), counted per
// caller as the login counts a terminal's: in C:\KELVOR\DENY.CNT, under the
// record of "uid N". Each check is counted before it is made, under the
// file's lock, so that parallel guesses are counted one after another and a
// check cut short (killed) stays counted. A refusal is logged in DENY.LOG and
// to syslog, then slowed by a pause; the third in a row leaves the caller
// refused without a check for 30 seconds. Described in docs/lockout.md.
#pragma once
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include "machine/machine.h"
#include "system/syslog_sink.h"

namespace kelvor {

constexpr int kGuessesInARow = 3;
constexpr int kGuessDarkSeconds = 30;
// As su and passwd wait after a wrong password.
constexpr Micros kRefusalPause = 2 * kSecond;

// Who checks, and how a refusal is told and slowed.
struct Guesser {
  unsigned uid = 0;       // the real user ID: whose count it is
  std::string terminal;   // named on the syslog line
  SyslogSettings syslog;  // sends nothing unless set to
  Micros pause = kRefusalPause;
  // Waits the pause out; empty: a wait of the machine (real time on the
  // host and headless back ends, the virtual clock of the sim back end).
  std::function<void(Micros)> wait;
};

// The key of the caller's record in DENY.CNT. A terminal's name (a path, or
// empty) never reads like one.
std::string callerKey(unsigned uid);

// The pause after a refusal: kRefusalPause, or shorter as KELVOR_REFUSAL_PAUSE
// says (milliseconds, for tests), except when `borrowed`: run set-group-ID for
// a user outside the group, nothing from the environment shortens it.
Micros refusalPause(const std::map<std::string, std::string>& env, bool borrowed);

struct GuessTurn {
  bool locked = false;  // refused without a check
  int secondsLeft = 0;  // while locked: until the check is offered again
  int attempt = 0;      // otherwise: this check's number in a row, 1 to 3
};

// Counts a check about to be made, at the machine's time of day, or refuses
// it while the caller is locked. The third in a row locks the caller from now.
GuessTurn startGuess(Machine& m, unsigned uid);
// The check was passed: the caller's count (and the lock its third attempt
// set) goes back to 0.
void guessRight(Machine& m, unsigned uid);
// The check failed: a DENY.LOG record of `typed`, the syslog line, the pause;
// keys typed during the pause are dropped.
void guessWrong(Machine& m, const Guesser& g, const GuessTurn& turn, std::string_view typed);

}  // namespace kelvor
