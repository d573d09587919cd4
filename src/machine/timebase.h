// Local date and time, and the 18.2065 Hz timer tick.
#pragma once
#include <cstdint>

namespace kelvor {

// Microseconds: as a time of day, local civil time since 01-01-1970 00:00
// local time; as the machine's clock, since any start.
using Micros = int64_t;
constexpr Micros kSecond = 1'000'000;
constexpr Micros kNever = INT64_MAX;
constexpr double kTickHz = 18.2065;

struct DateTime {
  int year = 1980, month = 1, day = 1;
  int weekday = 2;  // 0 = Sunday
  int hour = 0, minute = 0, second = 0, hundredths = 0;
};

DateTime toDateTime(Micros t);
Micros fromDateTime(int year, int month, int day, int hour, int minute, int second, int hundredths = 0);
// Index of the timer tick in force at time t, and the moment tick n begins.
int64_t tickIndex(Micros t);
Micros tickStart(int64_t n);
// The host's monotonic clock, for real time that no clock setting moves.
Micros monotonicNow();

}  // namespace kelvor
