#include "companions/admin/logs.h"

#include <algorithm>
#include <utility>

#include "companions/admin/store.h"
#include "system/files.h"

namespace kelvor::admin {

namespace {

bool isDate(std::string_view d) {
  if (d.size() != 10 || d[2] != '-' || d[5] != '-') return false;
  for (size_t i : {0, 1, 3, 4, 6, 7, 8, 9})
    if (d[i] < '0' || d[i] > '9') return false;
  return true;
}

// The records of NAME.OLD and NAME.LOG whose date field (at dateAt) lies in
// the month.
std::vector<std::string> records(Machine& m, std::string_view log, size_t length, size_t dateAt,
                                 std::string_view month) {
  std::vector<std::string> out;
  std::string base(log.substr(0, log.find('.')));
  for (const std::string& name : {base + ".OLD", base + ".LOG"}) {
    std::string dos = "C:\\KELVOR\\" + name;
    if (fileLength(m, dos) <= 0) continue;
    std::string data = readWholeFile(m, dos);
    // A log whose length is off by a part of a record was cut short; the
    // whole records still count. Dates show whether it is a log at all.
    for (size_t at = 0; at + length <= data.size(); at += length) {
      std::string r = data.substr(at, length);
      std::string date = r.substr(dateAt, 10);
      if (!isDate(date))
        throw AdminError{1, "C:\\KELVOR\\" + name + " is not a Kelvor log: record " +
                                std::to_string(at / length + 1) + " has no date"};
      if (inMonth(date, month)) out.push_back(r);
    }
  }
  return out;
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
  return date.substr(0, 2) == month.substr(0, 2) && date.substr(6, 4) == month.substr(3, 4);
}

std::vector<SessionLine> readSessions(Machine& m, std::string_view month) {
  std::vector<SessionLine> out;
  for (const std::string& r : records(m, "UNHU.LOG", 50, 40, month))
    out.push_back({trimRight(r.substr(0, 25)), r.substr(25, 5), r.substr(30, 5), r.substr(35, 5), r.substr(40, 10)});
  return out;
}

std::vector<ProgramLine> readProgramUse(Machine& m, std::string_view log, std::string_view month) {
  bool pnh = upperCase(log) == "PNH.LOG";
  std::vector<ProgramLine> out;
  for (const std::string& r : records(m, log, pnh ? 37 : 62, 27, month))
    out.push_back({trimRight(r.substr(0, 12)), r.substr(12, 5), r.substr(17, 5), r.substr(22, 5), r.substr(27, 10),
                   pnh ? "" : trimRight(r.substr(37, 25))});
  return out;
}

std::vector<ProgramLine> readProgramRuns(Machine& m, std::string_view month) {
  std::vector<ProgramLine> runs;
  for (const char* log : {"UNHP.LOG", "PNHU.LOG", "PNH.LOG"}) {
    runs = readProgramUse(m, log, month);
    if (!runs.empty()) break;
  }
  return runs;
}

std::vector<DenyLine> readDenied(Machine& m, std::string_view month) {
  std::vector<DenyLine> out;
  for (const std::string& r : records(m, "DENY.LOG", 28, 18, month))
    out.push_back({trimRight(r.substr(0, 8)), trimRight(r.substr(8, 10)), r.substr(18, 10)});
  return out;
}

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

std::string tenthsText(int64_t tenths) { return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10); }

std::map<std::string, Total> totalsByUser(const std::vector<SessionLine>& s) {
  std::map<std::string, Total> t;
  for (const SessionLine& l : s) {
    // The marks of an automatic logoff and of a cut-off session are not part of the name.
    std::string_view user = l.user;
    for (std::string_view mark : {"* ", "-ERROR- "})
      if (user.substr(0, mark.size()) == mark) user.remove_prefix(mark.size());
    Total& x = t[std::string(user)];
    x.tenths += hoursTenths(l.hours);
    ++x.count;
  }
  return t;
}

std::map<std::string, Total> totalsByProgram(const std::vector<ProgramLine>& p) {
  std::map<std::string, Total> t;
  for (const ProgramLine& l : p) {
    Total& x = t[l.program];
    x.tenths += hoursTenths(l.hours);
    ++x.count;
  }
  return t;
}

}  // namespace kelvor::admin

namespace kelvor::admin {

namespace {
std::string pad(std::string s, size_t n) {
  if (s.size() < n) s.resize(n, ' ');
  return s;
}
}  // namespace

std::vector<std::string> sessionReport(const std::vector<SessionLine>& s) {
  std::vector<std::string> out{pad("User", 26) + "Date       Login Logoff Hours"};
  for (const SessionLine& l : s)
    out.push_back(pad(l.user.empty() ? "(no login)" : l.user, 26) + l.date + ' ' + l.login + ' ' + l.logoff + "  " +
                  tenthsText(hoursTenths(l.hours)));
  return out;
}

std::vector<std::string> programReport(const std::vector<ProgramLine>& p) {
  std::vector<std::string> out{pad("Program", 13) + pad("User", 26) + "Date       Start End   Hours"};
  for (const ProgramLine& l : p)
    out.push_back(pad(l.program, 13) + pad(l.user, 26) + l.date + ' ' + l.start + ' ' + l.end + ' ' +
                  tenthsText(hoursTenths(l.hours)));
  return out;
}

std::vector<std::string> deniedReport(const std::vector<DenyLine>& d) {
  std::vector<std::string> out{"Date       Time     Password"};
  for (const DenyLine& l : d) out.push_back(l.date + ' ' + pad(l.time, 9) + l.password);
  out.push_back(std::to_string(d.size()) + " refused password(s)");
  return out;
}

// The hours column is as wide as its widest figure needs, as du's and wc's
// columns are, 8 at least.
std::vector<std::string> totalsReport(const std::string& heading, const std::map<std::string, Total>& totals) {
  std::vector<std::pair<std::string, Total>> lines;
  Total all;
  for (const auto& [name, t] : totals) {
    lines.emplace_back(name.empty() ? "(no login)" : name, t);
    all.tenths += t.tenths;
    all.count += t.count;
  }
  lines.emplace_back("All", all);
  size_t width = 8;
  for (const auto& [name, t] : lines) width = std::max(width, tenthsText(t.tenths).size() + 1);
  std::vector<std::string> out{pad(heading, 28) + pad("Hours", width) + "Count"};
  for (const auto& [name, t] : lines)
    out.push_back("  " + pad(name, 26) + pad(tenthsText(t.tenths), width) + std::to_string(t.count));
  return out;
}

}  // namespace kelvor::admin
