#include "tools/dos_shell.h"

#include "console/screen.h"
#include "executor/executor.h"
#include "session/error_box.h"
#include "session/main_screen.h"
#include "system/files.h"
#include "system/services.h"

namespace kelvor {

namespace {
constexpr int kShellIdleTicks = 5460;  // about five minutes
constexpr int kPasswordLength = 8;
}  // namespace

bool askMasterPassword(Kelvor& k) {
  Machine& m = k.m;
  const Config& c = k.config;
  setColours(m.video, c.boxForeground, c.boxBackground);
  drawBox(m, 7, 61, 10, 77, 4, c.boxAttr, c.plainAttr);
  printAt(m, 8, 62, "Enter Password");
  setColours(m.video, c.mainForeground, c.mainBackground);
  printAt(m, 9, 65, std::string(kPasswordLength, ' '));
  followCursor(m, 9, 65);  // each star typed moves it on
  // No correction: every key but Enter is part of the password, Backspace too.
  std::string typed;
  for (int n = 0; n < kPasswordLength; ++n) {
    waitAnyKey(k);
    if (k.lastKey == "\r") break;
    typed += k.lastKey;
    printAt(m, 9, 65 + n, "*");
  }
  setColours(m.video, c.boxForeground, c.boxBackground);
  // Typed letters are capitals; so the master password is taken in capitals too.
  return upperCase(typed) == upperCase(c.masterPassword);
}

std::optional<Flow> runDosShell(Kelvor& k, bool fromAdminMenu) {
  Machine& m = k.m;
  const Config& c = k.config;
  if (c.securityMode >= 2 && fromAdminMenu && !masterSession(k) && !askMasterPassword(k))
    return Flow::MainScreenAndMenu;
  stopMainClock(k);
  setColours(m.video, 7, 0);
  clearScreen(m.video);
  selectDrive(m, "C:");
  changeDirectory(m, "\\");
  enablePrintScreen(m);
  avoidExpandedMemory(k.executor);
  openSwapFile(m, k.executor, "C:\\KELVOR\\KELVOR.SHL");  // without one the shell runs unswapped
  setColours(m.video, 0, 0);
  clearScreen(m.video);
  setIdleExit(k.executor, kShellIdleTicks);
  setColours(m.video, c.mainForeground, c.mainBackground);
  printAt(m, 25, 1, std::string(80, ' '));
  printAt(m, 25, 1, " <<< Type EXIT to return to Kelvor. >>>");
  setReservedLines(k.executor, 1);
  runSwapped(m, k.executor, "C:\\COMMAND.COM", commandTailOf(""));  // a failed start is a normal return

  disablePrintScreen(m);
  selectDrive(m, "C:");
  changeDirectory(m, "\\");
  setColours(m.video, c.mainForeground, c.mainBackground);
  clearScreen(m.video);
  startMainClock(k);
  if (!fromAdminMenu) return Flow::MainScreenAndMenu;
  gotoRC(m.video, 1, 1);
  restoreScreen(m, 2);
  return std::nullopt;
}

}  // namespace kelvor
