#include "app/run.h"

#include <optional>

#include "app/live_board.h"
#include "housekeeping/log_purge.h"
#include "housekeeping/recurring_event.h"
#include "menu/cascading_menu.h"
#include "menu/launcher.h"
#include "menu/usage_log.h"
#include "session/config.h"
#include "session/flow.h"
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
// The program's one set of tools, for the real terminal and the scenario
// runner alike (both run runKelvor).
struct ProgramTools final : Tools {
  MenuState menu;  // the menu's item table lives as long as the program

  Flow runMenu(Kelvor& k) override { return kelvor::runMenu(k, menu); }
  Flow showHelp(Kelvor& k) override { return kelvor::showHelp(k); }
  Flow runDosShell(Kelvor& k) override { return kelvor::runDosShell(k, false).value_or(Flow::MainScreenAndMenu); }
  void runCalculator(Kelvor& k) override { kelvor::runCalculator(k); }
  void runMail(Kelvor& k) override { kelvor::runMail(k); }
  void checkMail(Kelvor& k) override { kelvor::checkMail(k); }
  bool showSystemInfo(Kelvor& k) override { return kelvor::showSystemInfo(k); }
  Flow runAdminMenu(Kelvor& k) override { return kelvor::runAdminMenu(k); }
  void writeSessionRecord(Kelvor& k) override { kelvor::writeSessionRecord(k); }
  void checkRecurringEvent(Kelvor& k) override { kelvor::checkRecurringEvent(k); }
  void purgeLogs(Kelvor& k) override { kelvor::purgeLogs(k); }
};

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
  ProgramTools tools;
  std::optional<LiveBoard> board;
  try {
    if (live) board.emplace(k, tools.menu);
    executorStartUp(m, k.executor);
    runFlow(k, tools);
    stopMainClock(k);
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
