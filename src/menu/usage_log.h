// The session log and the three program-use logs: their records, the shared
// duration text, and the append with its free-space test.
#pragma once
#include <string>
#include <string_view>
#include "session/kelvor.h"
#include "session/record_layouts.h"

namespace kelvor {

// Hours and tenths from start to end, as " 2.2", " .5", " 0". Times hh:mm[:ss], dates mm-dd-yyyy.
std::string durationText(std::string_view startTime, std::string_view startDate, std::string_view endTime,
                         std::string_view endDate);

struct ProgramUse {
  std::string program;  // the catalogue's program file
  std::string start;    // hh:mm:ss (cut to hh:mm in the record)
  std::string end;
  std::string hours;  // durationText
  std::string date;   // mm-dd-yyyy
  std::string user;   // put in capitals in the record
};
// The 62-byte record of UNHP.LOG and PNHU.LOG; PNH.LOG takes its first 37 bytes.
std::string programUseRecord(const ProgramUse& u);
// The 50-byte record of UNHU.LOG.
std::string sessionRecord(std::string_view userName, std::string_view loginTime, std::string_view logoffTime,
                          std::string_view hours, std::string_view date);

// Appends a record to a log (a DOS name) after the free-space test: with
// fewer than 2050 bytes free on drive C it shows error 61 and writes
// nothing. True when the record was written.
bool appendLogRecord(Kelvor& k, std::string_view file, std::string_view record);
// Appends the session record of the session that ends now to UNHU.LOG.
void writeSessionRecord(Kelvor& k);
// Appends the run to each program-use log the configuration switches on;
// false when drive C was too full, which stops this and every later record.
bool writeProgramUse(Kelvor& k, const ProgramUse& u);

}  // namespace kelvor
