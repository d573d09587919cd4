/*
 * Converts between microsecond counts, civil dates and timer ticks, using integers throughout.
 * Dates pass through a day count from 1970-01-01, with the time of day as the remainder. Divisions
 * round down, so moments before 1970 work too. The functions share no state, and only the
 * monotonic clock reads the host.
 */
#include "machine/timebase.h"

#include <time.h>

namespace kelvor {

namespace {
// Days since 1970-01-01 of a civil date (proleptic Gregorian).
int64_t daysFromCivil(int64_t y, int m, int d) {
  // Years are counted from March, so the leap day falls last and the month lengths follow one
  // formula. January and February belong to the year before.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void civilFromDays(int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

int64_t floorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }
}  // namespace

DateTime toDateTime(Micros t) {
  DateTime dt;
  int64_t days = floorDiv(t, 86400 * kSecond);
  int64_t rest = t - days * 86400 * kSecond;
  civilFromDays(days, dt.year, dt.month, dt.day);
  // The remainder lies between -6 and 6, and adding 11 keeps it positive: day 0 gives 4, day -1
  // gives 3.
  dt.weekday = static_cast<int>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
  int64_t secs = rest / kSecond;
  dt.hour = static_cast<int>(secs / 3600);
  dt.minute = static_cast<int>(secs / 60 % 60);
  dt.second = static_cast<int>(secs % 60);
  dt.hundredths = static_cast<int>(rest % kSecond / 10000);
  return dt;
}

Micros fromDateTime(int year, int month, int day, int hour, int minute, int second, int hundredths) {
  return (daysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second) * kSecond + hundredths * 10000;
}

__extension__ typedef __int128 i128;

// 18.2065 ticks a second, in exact integer arithmetic.
int64_t tickIndex(Micros t) {
  // The product needs 128 bits: in 64 it would overflow for times less than two years after 1970.
  i128 p = static_cast<i128>(t) * 182065;
  i128 q = p / 10'000'000'000LL;
  // Division truncates toward zero, so an inexact negative quotient is lowered by one: t = -1
  // belongs to tick -1, not 0.
  if (p < 0 && q * 10'000'000'000LL != p) --q;
  return static_cast<int64_t>(q);
}

Micros tickStart(int64_t n) {
  i128 p = static_cast<i128>(n) * 10'000'000'000LL;
  // Rounding up gives the first whole microsecond inside the tick: tick 1 starts at 54926, while
  // 54925 still yields index 0.
  i128 q = (p + 182064) / 182065;  // ceiling for n >= 0
  if (p < 0) q = p / 182065;
  return static_cast<Micros>(q);
}

Micros monotonicNow() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<Micros>(ts.tv_sec) * kSecond + ts.tv_nsec / 1000;
}

}  // namespace kelvor
