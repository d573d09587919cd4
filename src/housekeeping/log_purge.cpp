#include "housekeeping/log_purge.h"

#include "console/date_text.h"
#include "console/screen.h"
#include "session/dates_file.h"
#include "system/services.h"

namespace kelvor {

namespace {

// The five logs, always handled in this order.
constexpr const char* kLogs[] = {"DENY", "PNH", "PNHU", "UNHU", "UNHP"};

bool switchedOn(const Config& c) {
  return c.purgeSwitch == "Y" || c.logUnhp == "Y" || c.logPnh == "Y" || c.logPnhu == "Y";
}

}  // namespace

bool purgeDue(std::string_view lastPurgeDate, std::string_view today) {
  return lastPurgeDate.substr(0, 2) != today.substr(0, 2);
}

void purgeLogs(Kelvor& k) {
  Machine& m = k.m;
  const Config& c = k.config;
  if (!switchedOn(c)) return;  // nothing shown, nothing written: due again next time
  DatesLock lock(m);
  std::string today = dosDate(m.dateTime());
  // Another Kelvor on the drive may have purged since this one read its
  // configuration: purging again would delete the month it kept.
  if (!purgeDue(datesOnFile(k).lastPurge, today)) return;

  setColours(m.video, c.mainForeground, c.mainBackground);
  clearScreen(m.video);
  printLineAt(m, 10, 14, "Kelvor must complete its required monthly log purge.");
  waitSeconds(m, 1);
  changeDirectory(m, "\\KELVOR");
  setColours(m.video, c.mainForeground + 16, c.mainBackground);
  printLineAt(m, 17, 31, "PURGING LOG FILES");
  // The event date of the start of the pass, as the event check saw it.
  replaceDates(m, "DATES.LOG", Dates{c.lastEventDate, today});
  changeDirectory(m, "C:\\KELVOR");
  const std::string home = "C:\\KELVOR\\";
  for (const char* log : kLogs) deleteFile(m, home + log + ".OLD");
  // A log whose rename fails (its .OLD could not be deleted) keeps its
  // records until a later purge: deleting it would lose them, as it would
  // a record another Kelvor has just begun a new log with.
  for (const char* log : kLogs) renameFile(m, std::string(log) + ".LOG", std::string(log) + ".OLD");
  lock.release();
  waitSeconds(m, 3);
}

}  // namespace kelvor
