#include "companions/admin/full_screen.h"
#include "companions/admin/logs.h"
#include "console/date_text.h"

namespace kelvor::admin {

void viewLogs(Ui& ui) {
  std::string today = dosDate(ui.m.dateTime());
  std::string month = today.substr(0, 2) + "-" + today.substr(6, 4);
  std::string offered = month;  // a refused month comes back as typed
  int place = 1;                // the bar stays on the log last shown
  for (;;) {
    drawFrame(ui, "Logs", "Enter: choose   Esc: back");
    std::optional<std::string> typed = askText(ui, "Month (MM-YYYY; blank for every month)", offered, 7, "0123456789-");
    if (!typed) return;
    offered = *typed;
    if (!typed->empty() && !parseMonth(*typed)) {
      showMessage(ui, "A month is written MM-YYYY, like 03-2027");
      continue;
    }
    month = *typed;
    std::string title = month.empty() ? "every month" : month;
    for (;;) {
      drawFrame(ui, "Logs, " + title, "Enter: show   Esc: another month");
      int choice = chooseFromList(ui,
                                  {"Sessions           UNHU.LOG", "Programs and users UNHP.LOG",
                                   "Programs           PNH.LOG", "Programs by user   PNHU.LOG",
                                   "Refused passwords  DENY.LOG", "Hours by user", "Hours by program"},
                                  6, 24, place);
      if (choice == 0) break;
      place = choice;
      std::vector<std::string> lines;
      switch (choice) {
        case 1: lines = sessionReport(ui.m, month); break;
        case 2: lines = programReport(ui.m, kUnhpLog, month); break;
        case 3: lines = programReport(ui.m, kPnhLog, month); break;
        case 4: lines = programReport(ui.m, kPnhuLog, month); break;
        case 5: lines = deniedReport(ui.m, month); break;
        case 6: lines = totalsReport("Hours by user", totalsByUser(ui.m, month)); break;
        default: lines = totalsReport("Hours by program", totalsByProgram(ui.m, month)); break;
      }
      viewLines(ui, "Logs, " + title, lines);
    }
  }
}

}  // namespace kelvor::admin
