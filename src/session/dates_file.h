// DATES.LOG, the two dates of the housekeeping: the last run of the
// recurring event and the last log purge, one mm-dd-yyyy text a line.
#pragma once
#include <string>
#include <string_view>
#include "session/kelvor.h"

namespace kelvor {

constexpr const char* kDatesFile = "C:\\KELVOR\\DATES.LOG";

struct Dates {
  std::string lastEvent;
  std::string lastPurge;
};

// Held while one Kelvor decides on and records an event run or a purge, so
// that two Kelvors sharing the drive never both do it for the same period.
// Without a lockable C:\KELVOR it holds nothing (the write then fails anyway).
class DatesLock {
 public:
  explicit DatesLock(Machine& m);
  ~DatesLock() { release(); }
  DatesLock(const DatesLock&) = delete;
  DatesLock& operator=(const DatesLock&) = delete;
  void release();

 private:
  int fd_ = -1;
};

// The dates as the file holds them now, read as two items; a date the file
// lacks (or a file that has gone) is the one read at the start of the pass.
// Another Kelvor on the drive may have written the file since then.
Dates datesOnFile(const Kelvor& k);
// Replaces the file whole (a new file renamed over the old one): two dates,
// each on a line ended by CR LF. A write that fails ends the program with the
// platform's message, the old file intact.
void replaceDates(Machine& m, std::string_view name, const Dates& d);

}  // namespace kelvor
