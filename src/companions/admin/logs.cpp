/*
 * Reads the fixed-length records of the Kelvor logs and turns them into lines, totals and text
 * reports. All reading goes through scanLog, which checks each record's date, picks the month and
 * hands the record to a callback. The line functions cut a record into views, the append functions
 * lay those out in columns, and hours are added up as whole tenths so that sums stay exact. The
 * views point into the record being scanned, so whatever must outlive the callback has to be
 * copied.
 */
#include "companions/admin/logs.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "companions/admin/store.h"
#include "system/files.h"

namespace kelvor::admin {

namespace {

// Tests the shape only, two digits, two digits and four with dashes between: 99-99-9999 passes.
bool isDate(std::string_view d) {
  if (d.size() != 10 || d[2] != '-' || d[5] != '-') return false;
  for (size_t i : {0, 1, 3, 4, 6, 7, 8, 9})
    if (d[i] < '0' || d[i] > '9') return false;
  return true;
}

std::string_view trimmed(std::string_view s) {
  size_t n = s.size();
  while (n > 0 && s[n - 1] == ' ') --n;
  return s.substr(0, n);
}

// A text longer than the column is kept whole and pushes the rest of the line to the right.
void appendPadded(std::string& out, std::string_view s, size_t n) {
  out += s;
  if (s.size() < n) out.append(n - s.size(), ' ');
}

// 1234 gives "123.4" and 5 gives "0.5". The value must not be negative, or the last character
// would be no digit.
void appendTenths(std::string& out, int64_t tenths) {
  char digits[24];
  auto end = std::to_chars(digits, digits + sizeof digits, tenths / 10).ptr;
  out.append(digits, end);
  out += '.';
  out += static_cast<char>('0' + tenths % 10);
}

}  // namespace

std::optional<std::string> parseMonth(std::string_view t) {
  if (t.size() != 7 || t[2] != '-') return std::nullopt;
  for (size_t i : {0, 1, 3, 4, 5, 6})
    if (t[i] < '0' || t[i] > '9') return std::nullopt;
  int month = (t[0] - '0') * 10 + (t[1] - '0');
  if (month < 1 || month > 12) return std::nullopt;
  return std::string(t);
}

bool inMonth(std::string_view date, std::string_view month) {
  if (month.empty()) return true;
  // Date 03-15-1994 is in month 03-1994: "03" and "1994" are compared and the day is passed over.
  // The fixed offsets need a date that isDate has accepted and a month from parseMonth.
  return date.substr(0, 2) == month.substr(0, 2) && date.substr(6, 4) == month.substr(3, 4);
}

void scanLog(Machine& m, const LogFormat& log, std::string_view month,
             const std::function<bool(std::string_view record)>& use) {
  const size_t length = static_cast<size_t>(log.length);
  bool stopped = false;
  // The .OLD file goes first, and each file counts its records from 1 for the error message.
  for (const char* extension : {".OLD", ".LOG"}) {
    std::string name = std::string(log.base) + extension, dos = "C:\\KELVOR\\" + name;
    if (fileLength(m, dos) <= 0) continue;
    // A log whose length is off by a part of a record was cut short; the
    // whole records still count. Dates show whether it is a log at all.
    int64_t number = 0;
    // The callback gets whole records, one or more at a time. The date is tested before the month,
    // so a record without one ends the scan with an error whatever month was asked for.
    scanRecords(m, dos, log.length, Rounding::Down, [&](std::string_view records) {
      for (size_t at = 0; at < records.size(); at += length) {
        std::string_view r = records.substr(at, length);
        std::string_view date = log.date.of(r);
        ++number;
        if (!isDate(date))
          throw AdminError{1, dos + " is not a Kelvor log: record " + std::to_string(number) + " has no date"};
        // One assignment does two jobs: the value returned ends the scan of this file, and the
        // flag keeps the next file from being opened.
        if (inMonth(date, month) && use(r)) return stopped = true;
      }
      return false;
    });
    if (stopped) return;
  }
}

// The empty month lets every record through and the callback never stops, so both files are read
// to the end; the result is the exception, or none.
void checkLog(Machine& m, const LogFormat& log) {
  scanLog(m, log, "", [](std::string_view) { return false; });
}

// Takes the first of the two logs that has a record in the month, stopping at that record. When
// neither has one the answer is kPnhLog, even if that log is empty too. Another month may lead to
// another log.
const LogFormat& programRunsLog(Machine& m, std::string_view month) {
  for (const LogFormat* log : {&kUnhpLog, &kPnhuLog}) {
    bool any = false;
    scanLog(m, *log, month, [&](std::string_view) { return any = true; });
    if (any) return *log;
  }
  return kPnhLog;
}

SessionLine sessionLine(std::string_view r) {
  return {trimmed(kSessionUser.of(r)), kSessionLogin.of(r), kSessionLogoff.of(r), kSessionHours.of(r),
          kSessionDate.of(r)};
}

// A PNH.LOG record ends before the user.
ProgramLine programLine(std::string_view r) {
  return {trimmed(kRunProgram.of(r)), kRunStart.of(r), kRunEnd.of(r), kRunHours.of(r), kRunDate.of(r),
          trimmed(kRunUser.of(r))};
}

DenyLine denyLine(std::string_view r) {
  return {trimmed(kDenyPassword.of(r)), trimmed(kDenyTime.of(r)), kDenyDate.of(r)};
}

// Reads hours as tenths: " 12.75" gives 127, as digits after the first decimal are dropped, "7"
// gives 70 and ".5" gives 5. A text without digits gives 0.
int hoursTenths(std::string_view h) {
  size_t i = 0;
  while (i < h.size() && h[i] == ' ') ++i;
  int whole = 0, tenth = 0;
  bool any = false;
  while (i < h.size() && h[i] >= '0' && h[i] <= '9') {
    whole = whole * 10 + (h[i++] - '0');
    any = true;
  }
  if (i < h.size() && h[i] == '.') {
    ++i;
    if (i < h.size() && h[i] >= '0' && h[i] <= '9') {
      tenth = h[i++] - '0';
      any = true;
    }
  }
  return any ? whole * 10 + tenth : 0;
}

std::string tenthsText(int64_t tenths) {
  std::string s;
  appendTenths(s, tenths);
  return s;
}

namespace {

void add(Totals& t, std::string_view name, std::string_view hours) {
  // The lookup uses the view, so the name is copied into a string only when it is new to the
  // totals.
  auto it = t.find(name);
  if (it == t.end()) it = t.emplace(std::string(name), Total{}).first;
  it->second.tenths += hoursTenths(hours);
  ++it->second.count;
}

}  // namespace

Totals totalsByUser(Machine& m, std::string_view month) {
  Totals t;
  scanLog(m, kSessionLog, month, [&](std::string_view r) {
    // The marks of an automatic logoff and of a cut-off session are not part of the name.
    SessionLine l = sessionLine(r);
    // The marks are tried once each in this order, so a name with "* " and then "-ERROR- " in
    // front loses both.
    for (std::string_view mark : {"* ", "-ERROR- "})
      if (l.user.substr(0, mark.size()) == mark) l.user.remove_prefix(mark.size());
    add(t, l.user, l.hours);
    return false;
  });
  return t;
}

Totals totalsByProgram(Machine& m, std::string_view month) {
  Totals t;
  // The log is chosen for the same month that is then summed, so the choice and the totals agree.
  scanLog(m, programRunsLog(m, month), month, [&](std::string_view r) {
    ProgramLine l = programLine(r);
    add(t, l.program, l.hours);
    return false;
  });
  return t;
}

}  // namespace kelvor::admin

namespace kelvor::admin {

std::string sessionHeading() { return field("User", 26) + "Date       Login Logoff Hours"; }

void appendSessionText(std::string& out, const SessionLine& l) {
  appendPadded(out, l.user.empty() ? "(no login)" : l.user, 26);
  // Two blanks follow the logoff time because its heading, "Logoff", is a letter longer than
  // "Login". Headings and lines are laid out separately and must be changed together.
  out.append(l.date).append(1, ' ').append(l.login).append(1, ' ').append(l.logoff).append("  ");
  appendTenths(out, hoursTenths(l.hours));
}

std::string programHeading() { return field("Program", 13) + field("User", 26) + "Date       Start End   Hours"; }

void appendProgramText(std::string& out, const ProgramLine& l) {
  appendPadded(out, l.program, 13);
  appendPadded(out, l.user, 26);
  out.append(l.date).append(1, ' ').append(l.start).append(1, ' ').append(l.end).append(1, ' ');
  appendTenths(out, hoursTenths(l.hours));
}

std::string deniedHeading() { return "Date       Time     Password"; }

void appendDeniedText(std::string& out, const DenyLine& l) {
  out.append(l.date).append(1, ' ');
  appendPadded(out, l.time, 9);
  out.append(l.password);
}

std::string deniedFooting(int64_t count) { return std::to_string(count) + " refused password(s)"; }

// The hours column is as wide as its widest figure needs, as du's and wc's
// columns are, 8 at least.
std::vector<std::string> totalsReport(const std::string& heading, const Totals& totals) {
  std::vector<std::pair<std::string_view, Total>> lines;
  Total all;
  for (const auto& [name, t] : totals) {
    lines.emplace_back(name.empty() ? "(no login)" : std::string_view(name), t);
    all.tenths += t.tenths;
    all.count += t.count;
  }
  // The sum joins the lines before the width is worked out, as it is usually the widest figure.
  lines.emplace_back("All", all);
  size_t width = 8;
  // The extra 1 keeps a blank before the count: "123456.7" has 8 characters and makes the column 9
  // wide.
  for (const auto& [name, t] : lines) width = std::max(width, tenthsText(t.tenths).size() + 1);
  std::string head;
  // 28 is the indent of 2 plus the 26 of the name column below.
  appendPadded(head, heading, 28);
  appendPadded(head, "Hours", width);
  std::vector<std::string> out{head + "Count"};
  for (const auto& [name, t] : lines) {
    std::string line = "  ";
    appendPadded(line, name, 26);
    appendPadded(line, tenthsText(t.tenths), width);
    out.push_back(line + std::to_string(t.count));
  }
  return out;
}

namespace {

template <typename Line, typename Parse, typename Append>
std::vector<std::string> report(Machine& m, const LogFormat& log, std::string_view month, std::string heading,
                                Parse parse, Append append) {
  std::vector<std::string> out{std::move(heading)};
  scanLog(m, log, month, [&](std::string_view r) {
    Line l = parse(r);
    // emplace_back adds an empty string and returns a reference to it, so the line is built in
    // place.
    append(out.emplace_back(), l);
    return false;
  });
  return out;
}

}  // namespace

std::vector<std::string> sessionReport(Machine& m, std::string_view month) {
  return report<SessionLine>(m, kSessionLog, month, sessionHeading(), sessionLine, appendSessionText);
}

std::vector<std::string> programReport(Machine& m, const LogFormat& log, std::string_view month) {
  return report<ProgramLine>(m, log, month, programHeading(), programLine, appendProgramText);
}

std::vector<std::string> deniedReport(Machine& m, std::string_view month) {
  std::vector<std::string> out = report<DenyLine>(m, kDenyLog, month, deniedHeading(), denyLine, appendDeniedText);
  // Counted before the footing is added, less one for the heading: with three records the list
  // holds 4 lines and the footing says 3.
  out.push_back(deniedFooting(static_cast<int64_t>(out.size() - 1)));
  return out;
}

}  // namespace kelvor::admin
