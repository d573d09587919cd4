#include "housekeeping/recurring_event.h"

#include "console/date_text.h"
#include "console/screen.h"
#include "executor/executor.h"
#include "session/config_items.h"
#include "session/dates_file.h"
#include "session/error_box.h"
#include "system/services.h"

namespace kelvor {

namespace {

std::string_view part(std::string_view text, size_t from, size_t n) {
  return from < text.size() ? text.substr(from, n) : std::string_view{};
}

// Characters 4 and 5 of a date text as a number; not a number reads as 0.
int dayOfMonth(std::string_view date) { return itemInteger(part(date, 3, 2)); }

std::string smallLetters(std::string_view text) {
  std::string s(text);
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return s;
}

// The notice, the date recorded, the command with the whole screen, the
// prompt. The date is recorded before the command starts, so a command that
// hangs or fails still counts as run for its period.
void runRecurringEvent(Kelvor& k, DatesLock& lock, const Dates& onFile) {
  Machine& m = k.m;
  const Config& c = k.config;
  setColours(m.video, c.mainForeground, c.mainBackground);
  clearScreen(m.video);
  printLineAt(m, 10, 10, "Kelvor must complete its required " + smallLetters(c.eventFrequency) + " reccurring event.");
  waitSeconds(m, 1);
  // The purge date as the file holds it: one another Kelvor recorded since
  // this pass began must not go back, or the next pass would purge again
  // and drop the month the .OLD files keep.
  replaceDates(m, kDatesFile, Dates{dosDate(m.dateTime()), onFile.lastPurge});
  lock.release();
  setColours(m.video, c.mainForeground + 16, c.mainBackground);
  printAt(m, 17, 30, "LOADING EVENT CHECKER");
  waitSeconds(m, 2);
  setColours(m.video, 7, 0);
  m.video.border = 0;
  clearScreen(m.video);
  stopMainClock(k);  // the command has the whole screen: no clock over it
  int status = runCommandLine(m, c.eventCommand);
  if (status != 0) {
    // A command that could not be started says so on the error box with
    // its DOS error, as a program from the menu does.
    k.errorCode = static_cast<int16_t>(status);
    showError(k);
    return;
  }
  printAt(m, 25, 24, "Press any key to return to Kelvor");
  waitAnyKey(k);
}

}  // namespace

bool eventDue(std::string_view frequency, std::string_view lastEventDate, std::string_view today) {
  if (frequency == "Daily") return today != lastEventDate;
  if (frequency == "Monthly") return part(lastEventDate, 0, 2) != part(today, 0, 2);
  if (frequency == "Weekly") return dayOfMonth(today) > dayOfMonth(lastEventDate) + 6;
  return false;
}

void checkRecurringEvent(Kelvor& k) {
  DatesLock lock(k.m);
  // The last run as the file holds it: another Kelvor on the drive may have
  // run the event since this one read its configuration.
  Dates onFile = datesOnFile(k);
  if (eventDue(k.config.eventFrequency, onFile.lastEvent, dosDate(k.m.dateTime()))) runRecurringEvent(k, lock, onFile);
}

}  // namespace kelvor
