#include "tools/mail.h"

#include "console/screen.h"
#include "executor/executor.h"
#include "session/main_screen.h"
#include "system/files.h"
#include "system/services.h"
#include "tools/companion_lines.h"
#include "tools/companion_start.h"

namespace kelvor {

namespace {
constexpr const char* kMailIndex = "C:\\KELVOR\\MAIL.NDX";
}

bool mailForUser(std::string_view record, std::string_view userName) {
  return record.substr(0, userName.size()) == userName || record.substr(0, 9) == "All Users";
}

void checkMail(Kelvor& k) {
  Machine& m = k.m;
  createIfAbsent(m, kMailIndex);
  // The records as the rounded count has them: a short last one reads on as
  // zeros, as the user file's does, and a message being added is never seen
  // half written.
  bool found = false;
  scanRecords(m, kMailIndex, kMailRecordLength, Rounding::Nearest, [&](std::string_view records) {
    for (size_t at = 0; at < records.size() && !found; at += kMailRecordLength)
      found = mailForUser(records.substr(at, kMailRecordLength), k.session.userName);
    return found;
  });
  if (!found) return;
  setColours(m.video, 31, k.config.mainBackground);
  printAt(m, 7, 71, "MAIL");
  setColours(m.video, 0, 7);
  printAt(m, 8, 68, " \xCD\xCD\xCD    \xFE ");
  printAt(m, 9, 68, "   \xCD\xCD\xCD\xCD\xCD  ");
}

void runMail(Kelvor& k) {
  Machine& m = k.m;
  if (!companionPresent(k, companion::kMailFile)) return;
  selectDrive(m, "C:");
  gotoRC(m.video, 1, 1);
  saveScreen(m, 3);
  // The password proves the name: the mail program runs with the rights to
  // every mailbox and believes no name alone.
  std::string tail =
      masterSession(k) ? k.session.typedPassword : k.session.userName + std::string(1, '\0') + k.session.typedPassword;
  runCommandLine(m, companion::kMailLine, tail);
  gotoRC(m.video, 1, 1);
  restoreScreen(m, 3);
  k.idleMinute = minuteDigitAhead(m, 3);
}

}  // namespace kelvor
