#include "session/guess_limit.h"

#include <algorithm>
#include <charconv>

#include "session/kelvor.h"
#include "session/login_attempts.h"
#include "session/syslog_records.h"
#include "session/user_file.h"

namespace kelvor {

namespace {

// DENY.CNT holds whole seconds: the lock lasts from the second of the third
// attempt to 30 seconds after it.
Micros wholeSecondNow(Machine& m) {
  Micros t = m.backend.timeOfDay();
  return t - t % kSecond;
}

}  // namespace

std::string callerKey(unsigned uid) { return "uid " + std::to_string(uid); }

Micros refusalPause(const std::map<std::string, std::string>& env, bool borrowed) {
  auto it = env.find("KELVOR_REFUSAL_PAUSE");
  if (borrowed || it == env.end()) return kRefusalPause;
  const std::string& s = it->second;
  long ms = 0;
  auto [end, err] = std::from_chars(s.data(), s.data() + s.size(), ms);
  if (err != std::errc() || end != s.data() + s.size() || ms < 0) return kRefusalPause;
  return std::min(kRefusalPause, Micros{ms} * 1000);
}

GuessTurn startGuess(Machine& m, unsigned uid) {
  Micros now = wholeSecondNow(m);
  GuessTurn turn;
  changeAttempts(m, callerKey(uid), [&](Attempts& a) {
    if (int dark = darkSecondsLeft(a, now); dark > 0) {
      turn.locked = true;
      turn.secondsLeft = dark;
      return;
    }
    turn.attempt = refusalsInForce(a, now) + 1;
    if (turn.attempt >= kGuessesInARow) {
      a.refusals = 0;
      a.lastRefusal = 0;
      a.darkUntil = now + kGuessDarkSeconds * kSecond;
    } else {
      a.refusals = turn.attempt;
      a.lastRefusal = now;
    }
  });
  return turn;
}

void guessRight(Machine& m, unsigned uid) {
  changeAttempts(m, callerKey(uid), [](Attempts& a) {
    a.refusals = 0;
    a.lastRefusal = 0;
    a.darkUntil = 0;
  });
}

void guessWrong(Machine& m, const Guesser& g, const GuessTurn& turn, std::string_view typed) {
  appendDenyRecord(m, typed);
  {
    Kelvor k(m);
    openSyslog(k.syslog, g.syslog);
    syslogRefusal(k, g.terminal, turn.attempt, int64_t{g.uid});
  }
  if (g.wait) {
    g.wait(g.pause);
  } else {
    Micros until = m.now() + g.pause;
    while (m.now() < until) m.idle(until, false);
  }
  while (m.keyWaiting()) m.takeKey();
}

}  // namespace kelvor
