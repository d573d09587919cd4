// The usage logs, the session log and the log of refused passwords, read for
// reports: records of one month (the kept .OLD copies too) and totals of hours.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include "machine/machine.h"

namespace kelvor::admin {

struct SessionLine {
  std::string user, login, logoff, hours, date;
};
struct ProgramLine {
  std::string program, start, end, hours, date, user;  // no user in PNH.LOG
};
struct DenyLine {
  std::string password, time, date;
};

// "MM-YYYY" as the month filter of the records; empty for every record.
// Nothing for a text that is no month.
std::optional<std::string> parseMonth(std::string_view text);
bool inMonth(std::string_view date, std::string_view month);

// Each log's records, the kept copy (.OLD) first, of the month (empty: all).
// Throws AdminError for a file that is no such log.
std::vector<SessionLine> readSessions(Machine& m, std::string_view month);
// UNHP.LOG, PNH.LOG or PNHU.LOG by its name.
std::vector<ProgramLine> readProgramUse(Machine& m, std::string_view log, std::string_view month);
// The program-use log that holds the runs: the first of UNHP, PNHU, PNH
// with records, since all three record the same runs.
std::vector<ProgramLine> readProgramRuns(Machine& m, std::string_view month);
std::vector<DenyLine> readDenied(Machine& m, std::string_view month);

// An hours text (" 2.2", " .5") in tenths of an hour; 0 for anything else.
int hoursTenths(std::string_view hours);
std::string tenthsText(int64_t tenths);  // "2.2", "0.5", "2.0"

// A long log's sums pass 2^31 tenths: every total is 64-bit.
struct Total {
  int64_t tenths = 0;
  int64_t count = 0;
};
std::map<std::string, Total> totalsByUser(const std::vector<SessionLine>& s);
std::map<std::string, Total> totalsByProgram(const std::vector<ProgramLine>& p);

}  // namespace kelvor::admin

namespace kelvor::admin {

// The reports as lines of text, for the screen and for the commands.
std::vector<std::string> sessionReport(const std::vector<SessionLine>& s);
std::vector<std::string> programReport(const std::vector<ProgramLine>& p);
std::vector<std::string> deniedReport(const std::vector<DenyLine>& d);
std::vector<std::string> totalsReport(const std::string& heading, const std::map<std::string, Total>& totals);

}  // namespace kelvor::admin
