#include "tools/admin_menu.h"

#include <string>
#include <vector>

#include "console/picker.h"
#include "console/screen.h"
#include "executor/executor.h"
#include "menu/usage_log.h"
#include "session/config.h"
#include "session/login.h"
#include "session/main_screen.h"
#include "session/not_set_up.h"
#include "system/services.h"
#include "tools/companion_lines.h"
#include "tools/companion_start.h"
#include "tools/dos_shell.h"

namespace kelvor {

namespace {

// Saves the screen in page 2 for the whole menu, and loads what the
// program may have changed.
void runAdminProgram(Kelvor& k) {
  Machine& m = k.m;
  if (!companionPresent(k, companion::kAdminFile)) return;
  gotoRC(m.video, 1, 1);
  saveScreen(m, 2);
  runCommandLine(m, companion::kAdminLine, k.session.typedPassword);
  gotoRC(m.video, 1, 1);
  restoreScreen(m, 2);
  readConfig(k);
  endUnlessSetUp(k);
}

}  // namespace

std::optional<Flow> exitToDos(Kelvor& k) {
  Machine& m = k.m;
  if (k.config.securityMode >= 2 && !masterSession(k) && !askMasterPassword(k)) return std::nullopt;
  // Without login there is no session to log: its record would hold no name
  // and a day's worth of hours.
  if (sessionOpen(k)) writeSessionRecord(k);
  stopMainClock(k);
  setColours(m.video, 7, 0);
  clearScreen(m.video);
  enablePrintScreen(m);
  changeDirectory(m, "\\");
  m.printLine("");
  m.printLine("Type KELVOR to return to program.");
  if (k.config.securityMode == 3) {
    // Start-up hid them and made them read-only: archive only, as DOS leaves them.
    setFileAttributes(m, "AUTOEXEC.BAT", 32);
    setFileAttributes(m, "CONFIG.SYS", 32);
  }
  selectDrive(m, "C:");
  changeDirectory(m, "\\");
  return Flow::End;
}

Flow runAdminMenu(Kelvor& k) {
  Machine& m = k.m;
  const std::vector<std::string> entries = {"Exit to MAIN      ", "Shell to DOS      ", "Xit to DOS        ",
                                            "Return to Admin   "};
  for (;;) {
    runAdminProgram(k);
    for (bool again = false; !again;) {
      const Config& c = k.config;
      drawBox(m, 10, 6, 15, 25, 4, c.boxAttr, c.plainAttr);
      int pick = pickFromList(m, entries, 10, 6, static_cast<uint8_t>(c.boxAttr), static_cast<uint8_t>(c.highlightAttr),
                              static_cast<uint8_t>(c.highlightAttr));
      switch (pick) {
        case 2:
          if (std::optional<Flow> f = runDosShell(k, true)) return *f;
          break;
        case 3:
          if (std::optional<Flow> f = exitToDos(k)) return *f;
          break;
        case 4: again = true; break;
        default: return Flow::MainScreenAndMenu;  // Esc or "Exit to MAIN"
      }
    }
  }
}

}  // namespace kelvor
