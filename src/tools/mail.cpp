#include "tools/mail.h"

#include "console/screen.h"
#include "executor/executor.h"
#include "session/error_box.h"
#include "session/main_screen.h"
#include "system/files.h"
#include "system/services.h"
#include "tools/companion_lines.h"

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
  int64_t count = recordCount(m, kMailIndex, kMailRecordLength, Rounding::Nearest);
  bool found = false;
  for (int64_t n = 1; n <= count && !found; ++n) {
    std::optional<std::string> record = readRecord(m, kMailIndex, kMailRecordLength, n);
    if (!record) break;
    found = mailForUser(*record, k.session.userName);
  }
  if (!found) return;
  setColours(m.video, 31, k.config.mainBackground);
  printAt(m, 7, 71, "MAIL");
  setColours(m.video, 0, 7);
  printAt(m, 8, 68, " \xCD\xCD\xCD    \xFE ");
  printAt(m, 9, 68, "   \xCD\xCD\xCD\xCD\xCD  ");
}

void runMail(Kelvor& k) {
  Machine& m = k.m;
  if (fileExists(m, companion::kMailFile) != 0) {
    k.errorCode = 53;
    showError(k);
    return;
  }
  selectDrive(m, "C:");
  gotoRC(m.video, 1, 1);
  saveScreen(m, 3);
  // The password proves the name: the mail program runs with the rights to
  // every mailbox and believes no name alone.
  std::string tail = masterSession(k) ? k.session.typedPassword
                                      : k.session.userName + std::string(1, '\0') + k.session.typedPassword;
  runCommandLine(m, companion::kMailLine, tail);
  gotoRC(m.video, 1, 1);
  restoreScreen(m, 3);
  k.idleMinute = minuteDigitAhead(m, 3);
}

}  // namespace kelvor
