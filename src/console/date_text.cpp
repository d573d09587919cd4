/*
 * Turns a DateTime into display text. dateText picks a format by the first letter of its code,
 * while dosDate and dosTime have one fixed form each. All numbers pass through digits, which pads
 * with zeros.
 */
#include "console/date_text.h"

#include <cstdio>

namespace kelvor {

namespace {
constexpr const char* kDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
constexpr const char* kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};
// Days before each month, by leap year: 1 March in the second row is 60 + 1 = day 61.
constexpr int kBefore[2][12] = {{0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334},
                                {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335}};

// The width is a minimum: 7 at width 3 gives "007", but a longer number is not cut.
std::string digits(int value, int width) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*d", width, value);
  return buf;
}
}  // namespace

std::string dateText(const DateTime& t, std::string_view code) {
  if (code.empty()) return {};
  // Setting this bit makes capitals lower case, so "W" and "w" choose the same format.
  char c = static_cast<char>(code[0] | 0x20);
  int leap = t.year % 4 == 0 ? 1 : 0;
  int dayOfYear = kBefore[leap][(t.month - 1) % 12] + t.day;
  std::string yy = digits(t.year % 100, 2), mm = digits(t.month, 2), dd = digits(t.day, 2);
  switch (c) {
    case 'w': return kDays[t.weekday % 7];
    case 'm': return kMonths[(t.month - 1) % 12];
    case 'd': return digits(dayOfYear, 3);
    // 1 March 2024 gives "24061".
    case 'j': return yy + digits(dayOfYear, 3);
    // 5 March 2024 gives "05 Mar 2024".
    case 'n': return dd + " " + std::string(kMonths[(t.month - 1) % 12]).substr(0, 3) + " " + digits(t.year, 4);
    case 'u': return mm + "/" + dd + "/" + yy;
    case 'e': return dd + "/" + mm + "/" + yy;
    case 'o': return yy + "/" + mm + "/" + dd;
    case 's': return digits(t.year, 4) + mm + dd;
    default: return {};
  }
}

std::string dosDate(const DateTime& t) { return digits(t.month, 2) + "-" + digits(t.day, 2) + "-" + digits(t.year, 4); }

std::string dosTime(const DateTime& t) {
  return digits(t.hour, 2) + ":" + digits(t.minute, 2) + ":" + digits(t.second, 2);
}

}  // namespace kelvor
