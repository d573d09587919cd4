// The recurring event: one configured command line, run daily, weekly or
// monthly at a session start, before the main screen.
#pragma once
#include <string_view>
#include "session/kelvor.h"

namespace kelvor {

// Whether the event falls due today (both dates mm-dd-yyyy). "Daily": the
// dates differ; "Monthly": the months differ, years not compared; "Weekly":
// today's day of the month exceeds that of the last run by more than 6,
// month and year not compared. Any other frequency never falls due.
bool eventDue(std::string_view frequency, std::string_view lastEventDate, std::string_view today);
// Runs the event when it is due; called only for a command other than NONE.
void checkRecurringEvent(Kelvor& k);

}  // namespace kelvor
