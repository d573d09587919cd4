/*
 * Runs the calculator from the root of C: with the screen kept in page 2, then restores the screen
 * and reads the configuration again.
 */
#include "tools/calculator.h"

#include "console/screen.h"
#include "executor/executor.h"
#include "session/config.h"
#include "session/main_screen.h"
#include "session/not_set_up.h"
#include "system/services.h"
#include "tools/companion_lines.h"
#include "tools/companion_start.h"

namespace kelvor {

void runCalculator(Kelvor& k) {
  Machine& m = k.m;
  // Returns before the drive, the directory or page 2 is changed here.
  if (!companionPresent(k, companion::kCalcFile)) return;
  selectDrive(m, "C:");
  changeDirectory(m, "\\");
  gotoRC(m.video, 1, 1);
  saveScreen(m, 2);
  runCommandLine(m, companion::kCalcLine, std::string());  // no tail, but a companion's start
  gotoRC(m.video, 1, 1);
  restoreScreen(m, 2);
  readConfig(k);
  endUnlessSetUp(k);
  k.idleMinute = minuteDigitAhead(m, 3);
}

}  // namespace kelvor
