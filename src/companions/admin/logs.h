// The usage logs, the session log and the log of refused passwords, read for
// reports: records of one month (the kept .OLD copies too) and totals of
// hours. A log is read a block of whole records at a time and never held
// whole, so a report of any length needs little memory.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include "machine/machine.h"
#include "session/record_layouts.h"

namespace kelvor::admin {

// A log by its name without the extension, its record length and the
// date's field.
struct LogFormat {
  const char* base;
  int length;
  RecordField date;
};
inline constexpr LogFormat kSessionLog{"UNHU", kSessionRecordLength, kSessionDate};
inline constexpr LogFormat kUnhpLog{"UNHP", kProgramUseLength, kRunDate};
inline constexpr LogFormat kPnhuLog{"PNHU", kProgramUseLength, kRunDate};
inline constexpr LogFormat kPnhLog{"PNH", kPnhRecordLength, kRunDate};
inline constexpr LogFormat kDenyLog{"DENY", kDenyRecordLength, kDenyDate};

// "MM-YYYY" as the month filter of the records; empty for every record.
// Nothing for a text that is no month.
std::optional<std::string> parseMonth(std::string_view text);
bool inMonth(std::string_view date, std::string_view month);

// Hands each record of the month (empty: all) to `use`, the kept copy
// (.OLD) first, until `use` returns true. Throws AdminError for a file that
// is no such log, on the first record without a date.
void scanLog(Machine& m, const LogFormat& log, std::string_view month,
             const std::function<bool(std::string_view record)>& use);
// Throws as scanLog does, having read every record: for a report that
// prints as it reads and must not stop half done.
void checkLog(Machine& m, const LogFormat& log);
// The program-use log that holds the runs: the first of UNHP, PNHU, PNH
// with records of the month, since all three record the same runs.
const LogFormat& programRunsLog(Machine& m, std::string_view month);

// The fields of one record, viewing it: valid as long as the record is.
struct SessionLine {
  std::string_view user, login, logoff, hours, date;
};
struct ProgramLine {
  std::string_view program, start, end, hours, date, user;  // no user in PNH.LOG
};
struct DenyLine {
  std::string_view password, time, date;
};
SessionLine sessionLine(std::string_view record);
ProgramLine programLine(std::string_view record);
DenyLine denyLine(std::string_view record);

// An hours text (" 2.2", " .5") in tenths of an hour; 0 for anything else.
int hoursTenths(std::string_view hours);
std::string tenthsText(int64_t tenths);  // "2.2", "0.5", "2.0"

// A long log's sums pass 2^31 tenths: every total is 64-bit.
struct Total {
  int64_t tenths = 0;
  int64_t count = 0;
};
using Totals = std::map<std::string, Total, std::less<>>;
// The hours of the sessions of the month by user, the marks of an
// automatic logoff and a cut-off session taken off the name.
Totals totalsByUser(Machine& m, std::string_view month);
// The hours of the program runs of the month by program.
Totals totalsByProgram(Machine& m, std::string_view month);

}  // namespace kelvor::admin

namespace kelvor::admin {

// The reports as text, for the screen and for the commands: a heading and
// a line appended for each record.
std::string sessionHeading();
void appendSessionText(std::string& out, const SessionLine& l);
std::string programHeading();
void appendProgramText(std::string& out, const ProgramLine& l);
std::string deniedHeading();
void appendDeniedText(std::string& out, const DenyLine& l);
std::string deniedFooting(int64_t count);  // "3 refused password(s)"
std::vector<std::string> totalsReport(const std::string& heading, const Totals& totals);

// A whole report as lines, for the screen.
std::vector<std::string> sessionReport(Machine& m, std::string_view month);
std::vector<std::string> programReport(Machine& m, const LogFormat& log, std::string_view month);
std::vector<std::string> deniedReport(Machine& m, std::string_view month);

}  // namespace kelvor::admin
