// The flow of the program: the entries every screen leaves by, each
// answering where to go next, and the loop that runs them until the end.
#pragma once
#include "session/kelvor.h"

namespace kelvor {

// What the flow calls in the layers above the session core: the menu, the
// tools of the main screen's keys, the session's record and the
// housekeeping of a session's start. The program's one set of them is
// app/run.cpp's; a tool left out there is an abstract class, which does
// not compile.
struct Tools {
  virtual Flow runMenu(Kelvor& k) = 0;
  virtual Flow showHelp(Kelvor& k) = 0;
  virtual Flow runDosShell(Kelvor& k) = 0;  // from the main screen
  virtual void runCalculator(Kelvor& k) = 0;
  virtual void runMail(Kelvor& k) = 0;
  virtual void checkMail(Kelvor& k) = 0;
  // Answers true when F9 closed the box and the administrator menu must follow.
  virtual bool showSystemInfo(Kelvor& k) = 0;
  virtual Flow runAdminMenu(Kelvor& k) = 0;
  virtual void writeSessionRecord(Kelvor& k) = 0;
  virtual void checkRecurringEvent(Kelvor& k) = 0;
  virtual void purgeLogs(Kelvor& k) = 0;

 protected:
  ~Tools() = default;
};

Flow sessionGate(Kelvor& k);
Flow sessionStart(Kelvor& k, Tools& tools);
Flow mainScreenAndMenu(Kelvor& k, Tools& tools);
// Runs the flow from start-up until an entry answers Flow::End.
void runFlow(Kelvor& k, Tools& tools);

}  // namespace kelvor
