/*
 * Ends the program while drive C lacks its master password: a private test recognises that state,
 * then the public function shows a box, waits for a key and throws ProgramExit. Control returns to
 * the caller only when the test is false.
 */
#include "session/not_set_up.h"

#include "console/screen.h"
#include "session/error_box.h"
#include "system/files.h"

namespace kelvor {

namespace {

bool installationNotSetUp(const Kelvor& k) {
  // endUnlessSetUp dereferences the root of drive C without a check of its own, so it relies on
  // the mapping tested here.
  if (!k.config.masterPassword.empty() || !k.m.drives.mapped('C')) return false;
  Resolved home = resolveDos(k.m.drives, "C:\\KELVOR");
  return home.exists && groupModeIn(home.host.string());
}

}  // namespace

void endUnlessSetUp(Kelvor& k) {
  if (!installationNotSetUp(k)) return;
  Machine& m = k.m;
  const std::string drive = k.m.drives.roots['C' - 'A']->string();
  stopMainClock(k);  // after the administration program it still runs
  setColours(m.video, 7, 0);
  clearScreen(m.video);
  drawBox(m, 5, 6, 19, 75, 4, textAttribute(15, 4), textAttribute(7, 0));
  setColours(m.video, 15, 4);
  const char* const lines[] = {
      "Kelvor is not set up yet",
      "",
      "This installation has no master password. Until it has one, Kelvor",
      "opens nothing here: no menu, no shell, no administration.",
      "",
      "The administrator sets it as root with",
      "    kelvor-admin config set masterPassword",
      "or, where the Debian package installed Kelvor, with",
      "    dpkg-reconfigure kelvor",
  };
  int row = 7;
  for (const char* line : lines) printAt(m, row++, 8, line);
  // The nine lines fill rows 7 to 15 and leave row at 16, so the prompt stands on row 17.
  printAt(m, row + 1, 8, "Press any key");
  waitAnyKey(k);
  throw ProgramExit{1, "kelvor: this installation is not set up yet: drive C (" + drive +
                           ") has no master password; as root: kelvor-admin config set masterPassword"};
}

}  // namespace kelvor
