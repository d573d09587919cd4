#include "session/flow.h"

#include "console/date_text.h"
#include "session/config.h"
#include "session/login.h"
#include "session/main_screen.h"
#include "session/syslog_records.h"
#include "system/files.h"
#include "system/services.h"

namespace kelvor {

Flow sessionGate(Kelvor& k) {
  k.sessionId = newSessionId();
  if (k.config.securityMode <= 1) {
    // Without a login nobody is logged in, also after a logoff from a stricter mode.
    k.session = Session{};
    return Flow::SessionStart;
  }
  return runLogin(k);
}

Flow sessionStart(Kelvor& k, Tools& tools) {
  if (upperCase(k.config.eventCommand) != "NONE") tools.checkRecurringEvent(k);
  std::string today = dosDate(k.m.dateTime());
  if (today.substr(0, 2) != k.config.lastPurgeDate.substr(0, 2)) tools.purgeLogs(k);
  return Flow::MainScreenAndMenu;
}

Flow mainScreenAndMenu(Kelvor& k, Tools& tools) {
  if (std::optional<Flow> f = showMainScreen(k, tools)) return *f;
  setActivity(k, "menu");
  return tools.runMenu(k);
}

void runFlow(Kelvor& k, Tools& tools) {
  Flow f = startUp(k);
  while (f != Flow::End) {
    // Every entry works from drive C: a launch or a shell may have left another drive current.
    selectDrive(k.m, "C:");
    try {
      switch (f) {
        case Flow::SessionGate: f = sessionGate(k); break;
        case Flow::SessionStart: f = sessionStart(k, tools); break;
        case Flow::MainScreenAndMenu: f = mainScreenAndMenu(k, tools); break;
        case Flow::End: break;
      }
    } catch (const LoggedOff&) {
      // Raised by whichever wait saw the request, however deep in a screen:
      // answering it instead would take a check after every wait.
      f = logoffByAdministrator(k, tools);
    }
  }
}

}  // namespace kelvor
