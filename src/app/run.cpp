#include "app/run.h"

#include <optional>

#include "app/live_board.h"
#include "housekeeping/log_purge.h"
#include "housekeeping/recurring_event.h"
#include "menu/cascading_menu.h"
#include "menu/launcher.h"
#include "menu/usage_log.h"
#include "session/config.h"
#include "session/login.h"
#include "system/descendants.h"
#include "tools/admin_menu.h"
#include "tools/calculator.h"
#include "tools/dos_shell.h"
#include "tools/help.h"
#include "tools/mail.h"
#include "tools/system_info.h"

namespace kelvor {

namespace {
void wireHooks(Kelvor& k) {
  k.hooks.showHelp = showHelp;
  k.hooks.runDosShell = [](Kelvor& kv) { return runDosShell(kv, false).value_or(Flow::MainScreenAndMenu); };
  k.hooks.runCalculator = runCalculator;
  k.hooks.runMail = runMail;
  k.hooks.checkMail = checkMail;
  k.hooks.showSystemInfo = showSystemInfo;
  k.hooks.runAdminMenu = runAdminMenu;
  k.hooks.writeSessionRecord = writeSessionRecord;
  k.hooks.checkRecurringEvent = checkRecurringEvent;
  k.hooks.purgeLogs = purgeLogs;
}

// The terminal went away or the machine shuts down: the session is logged
// as a logoff would log it, and the marker of a launch it cut goes, since it
// would log the session a second time. Nobody is there to answer an error
// box: a record that cannot be written (drive C full, a failing write) leaves
// the marker for the next launch to log. Without an open session the marker
// is the only trace, and stays.
void recordCutSession(Kelvor& k) {
  if (!sessionOpen(k)) return;
  try {
    writeSessionRecord(k);
    dropLaunchMarker(k);
  } catch (const Terminated&) {
  } catch (const ProgramExit&) {
  }
}
}  // namespace

RunResult runKelvor(Machine& m, const SyslogSettings& syslog, bool live) {
  // Nothing Kelvor started outlives it, however it ends.
  struct EndAllBelow {
    ~EndAllBelow() { endDescendants(); }
  } endAllBelow;
  Kelvor k(m);
  openSyslog(k.syslog, syslog);
  MenuState menu;  // the menu's item table lives as long as the program
  wireHooks(k);
  k.hooks.runMenu = [&menu](Kelvor& kv) { return runMenu(kv, menu); };
  std::optional<LiveBoard> board;
  try {
    if (live) board.emplace(k, menu);
    executorStartUp(m, k.executor);
    runFlow(k);
  } catch (const ProgramExit& e) {
    stopMainClock(k);
    return RunResult{e.code, e.message};
  } catch (const Terminated& t) {
    stopMainClock(k);
    recordCutSession(k);
    return RunResult{128 + t.signal, ""};
  }
  return RunResult{};
}

}  // namespace kelvor
