/*
 * Opens the administration with the master password and then runs its main menu until the user
 * quits. The order of the steps matters: the configuration comes first because it holds both the
 * colours and the password, then the guess is counted, then the password handed over is compared,
 * and only a mismatch asks for one to be typed. A refusal shows a message and answers 1; leaving
 * the menu answers 0.
 */
#include "companions/admin/full_screen.h"

#include "companions/admin/store.h"
#include "console/screen.h"
#include "system/files.h"

namespace kelvor::admin {

namespace {

// Colours to show a refusal in when the configuration cannot be read.
Config fallbackColours() {
  Config c;
  c.mainForeground = 7, c.boxForeground = 15, c.boxBackground = 1, c.titleForeground = 15, c.titleBackground = 4;
  c.highlightForeground = 0, c.highlightBackground = 7;
  c.mainAttr = textAttribute(7, 0), c.boxAttr = textAttribute(15, 1), c.titleAttr = textAttribute(15, 4);
  c.highlightAttr = textAttribute(0, 7), c.plainAttr = textAttribute(7, 0);
  return c;
}

}  // namespace

int runFullScreen(Machine& m, std::string_view tail, bool masterPasswordNeeded, const Guesser& guesser) {
  Config config;
  try {
    config = loadConfig(m);
  } catch (const AdminError& e) {
    config = fallbackColours();
    Ui ui{m, config};
    showMessage(ui, e.message);
    return 1;
  } catch (const ProgramExit& e) {
    config = fallbackColours();
    Ui ui{m, config};
    showMessage(ui, "KELVOR.CNF: " + e.message);
    return 1;
  }
  Ui ui{m, config};
  // Started by hand set-group-ID, an empty master password would open the
  // group's files to anybody.
  if (masterPasswordNeeded && config.masterPassword.empty()) {
    showMessage(ui, "No master password is set: the administration stays closed");
    return 1;
  }
  // Counted before the password handed over is compared: a guess on the
  // pipe is a guess too, whatever follows.
  GuessTurn turn = startGuess(m, guesser.uid);
  // The lock is tested before any comparison, so even the right password has to wait it out.
  if (turn.locked) {
    showMessage(ui, "Too many wrong master passwords: try again in " + std::to_string(turn.secondsLeft) + " seconds");
    return 1;
  }
  // When no master password is set, an empty tail matches and nothing is asked; runs with
  // masterPasswordNeeded were turned away above.
  if (upperCase(tail) != upperCase(config.masterPassword)) {
    std::optional<std::string> typed = askSecret(ui, "Enter the master password");
    // Giving no answer counts as a wrong guess too, passed on as an empty text.
    if (!typed || upperCase(*typed) != upperCase(config.masterPassword)) {
      guessWrong(m, guesser, turn, typed.value_or(""));
      showMessage(ui, "Only the master password opens the administration");
      return 1;
    }
  }
  guessRight(m, guesser.uid);
  const std::vector<std::string> sections = {"Configuration",   "Users",    "Menu of programs",
                                             "Logs and totals", "Sessions", "Quit"};
  for (;;) {
    drawFrame(ui, "", "Arrows and Enter or the first letter: choose   Esc: quit");
    int choice = chooseFromList(ui, sections, 8, 30);
    // Caught inside the loop, so an error in one section shows its message and leads back to the
    // menu instead of ending the program.
    try {
      switch (choice) {
        case 1: editConfiguration(ui); break;
        case 2: editUsers(ui); break;
        case 3: editMenu(ui); break;
        case 4: viewLogs(ui); break;
        case 5: viewSessions(ui); break;
        // Takes "Quit" and any answer that is no entry of the list.
        default: return 0;
      }
    } catch (const AdminError& e) {
      showMessage(ui, e.message);
    } catch (const ProgramExit& e) {
      showMessage(ui, e.message);
    }
  }
}

}  // namespace kelvor::admin
