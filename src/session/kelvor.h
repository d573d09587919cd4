// The shared state of one running Kelvor: configuration, session, and the
// flow entries that every screen leaves by.
#pragma once
#include <cstdint>
#include <string>
#include "console/clock.h"
#include "executor/executor.h"
#include "executor/instance_file.h"
#include "machine/machine.h"
#include "session/login_attempts.h"
#include "system/syslog_sink.h"

namespace kelvor {

struct Config {
  int16_t securityMode = 0;
  int16_t dosShellLevel = 0;
  std::string reservedText1;
  int16_t mainForeground = 0, mainBackground = 0;
  int16_t boxForeground = 0, boxBackground = 0;
  int16_t titleForeground = 0, titleBackground = 0;
  int16_t highlightForeground = 0, highlightBackground = 0;
  int16_t helpForeground = 0, helpBackground = 0;
  std::string masterPassword;  // in clear once read
  std::string eventCommand;
  std::string eventFrequency;
  std::string purgeSwitch, logUnhp, logPnh, logPnhu, mailEnabled;
  std::string organisationTitle;
  std::string reservedText2;
  // From DATES.LOG.
  std::string lastEventDate, lastPurgeDate;
  // Derived each time the file is read.
  int mainAttr = 0, boxAttr = 0, titleAttr = 0, highlightAttr = 0, helpAttr = 0, plainAttr = 7;
};

struct Session {
  std::string userName;
  std::string userLevel;      // one digit; empty counts as 0
  std::string typedPassword;  // in capitals
  std::string loginTime;      // hh:mm:ss
  std::string loginDate;      // mm-dd-yyyy
};

// Where the flow goes next (session/flow.h): every screen that leaves the
// main screen's loop answers one; End is the end of the program.
enum class Flow { SessionGate, SessionStart, MainScreenAndMenu, End };

// What this Kelvor is doing, for the administrator's list of sessions
// (session/live_file.h): "password screen", "saver", "locked out", "main
// screen", "menu", "logging off".
struct Activity {
  std::string state;
  Micros since = 0;  // time of day it began
};

struct Kelvor {
  explicit Kelvor(Machine& machine) : m(machine), terminal(loginTerminal(machine)) {}
  Machine& m;
  // Named once at the start: after a hang-up the terminal is gone, and the
  // session's last line must still say where it was.
  std::string terminal;
  Config config;
  Session session;
  int16_t errorCode = 0;
  std::string lastKey;
  std::string parameterChars;
  ClockState clock;
  int idleMinute = 0;
  Executor executor;
  HeldFile launchMarker;  // this Kelvor's marker while one of its launches runs
  Activity activity;
  std::string logoffMessage;  // the administrator's, with the logoff requested
  SyslogSink syslog;          // closed unless the records also go to syslog
  std::string sessionId;      // on every syslog line (syslog_records.h)
};

// The numeric value of a one-character level: its digit, anything else 0.
int levelValue(std::string_view level);
// The clock of the title box, started and stopped from many screens.
void startMainClock(Kelvor& k);
void stopMainClock(Kelvor& k);
// A new state of the activity; its time only when it differs from the last.
void setActivity(Kelvor& k, std::string_view state);

}  // namespace kelvor
