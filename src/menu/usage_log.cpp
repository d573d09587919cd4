#include "menu/usage_log.h"

#include <cstdio>

#include "console/date_text.h"
#include "machine/dos_error.h"
#include "session/error_box.h"
#include "session/syslog_records.h"
#include "system/files.h"
#include "system/services.h"

namespace kelvor {

namespace {

// The number that a text of digits starts with, as the old time texts were
// read: "09" is 9, a text without digits 0.
int leadingNumber(std::string_view text) {
  int n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    n = n * 10 + (c - '0');
  }
  return n;
}

std::string_view part(std::string_view text, size_t from, size_t n) {
  return from < text.size() ? text.substr(from, n) : std::string_view{};
}

// Minutes in tenths of an hour, by the single-precision factor the logs
// have always used: minutes 0-5 give 0, 6-11 give 1, ..., 54-59 give 9.
int tenths(int minute) { return static_cast<int>(static_cast<float>(minute) * 0.167f); }

// A positive single-precision number in its short text form: the sign's
// blank, no zero before the point, no trailing zeros (" 2.2", " .5", " 2", " 0").
std::string shortNumberText(float value) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.7g", static_cast<double>(value));
  std::string s = buf;
  if (s.size() > 1 && s[0] == '0' && s[1] == '.') s.erase(0, 1);
  return " " + s;
}

}  // namespace

std::string durationText(std::string_view startTime, std::string_view startDate, std::string_view endTime,
                         std::string_view endDate) {
  int sh = leadingNumber(part(startTime, 0, 2)), sm = leadingNumber(part(startTime, 3, 2));
  int eh = leadingNumber(part(endTime, 0, 2)), em = leadingNumber(part(endTime, 3, 2));
  if (startDate != endDate) eh += 24;  // one day at most, however many have passed
  int d = (eh * 100 + tenths(em) * 10) - (sh * 100 + tenths(sm) * 10);
  if (d < 0) d = 0;  // a clock set back
  return shortNumberText(static_cast<float>(d) / 100.0f);
}

// Times are cut to hh:mm by their 5-character fields.
std::string programUseRecord(const ProgramUse& u) {
  return recordOf(kProgramUseLength, {{kRunProgram, u.program},
                                      {kRunStart, u.start},
                                      {kRunEnd, u.end},
                                      {kRunHours, u.hours},
                                      {kRunDate, u.date},
                                      {kRunUser, upperCase(u.user)}});
}

std::string sessionRecord(std::string_view userName, std::string_view loginTime, std::string_view logoffTime,
                          std::string_view hours, std::string_view date) {
  return recordOf(kSessionRecordLength, {{kSessionUser, upperCase(userName)},
                                         {kSessionLogin, loginTime},
                                         {kSessionLogoff, logoffTime},
                                         {kSessionHours, hours},
                                         {kSessionDate, date}});
}

bool appendLogRecord(Kelvor& k, std::string_view file, std::string_view record) {
  createIfAbsent(k.m, file);  // the log is opened (and made) before the space is known
  if (diskFreeSpace(k.m, "C:\\") < kLogSpaceNeeded) {
    k.errorCode = doserr::DiskFull;
    showError(k);
    return false;
  }
  appendRecord(k.m, file, record, Rounding::Down);
  return true;
}

void writeSessionRecord(Kelvor& k) {
  DateTime now = k.m.dateTime();
  std::string time = dosTime(now), date = dosDate(now);
  const Session& s = k.session;
  std::string hours = durationText(s.loginTime, s.loginDate, time, date);
  // Before the drive's record: a full or failing drive C loses nothing here.
  syslogSession(k, TimeSpan{s.loginDate, s.loginTime, date, time, hours});
  appendLogRecord(k, "C:\\KELVOR\\UNHU.LOG", sessionRecord(s.userName, s.loginTime, time, hours, date));
}

bool writeProgramUse(Kelvor& k, const ProgramUse& u) {
  const Config& c = k.config;
  std::string record = programUseRecord(u);
  if (c.logUnhp == "Y" && !appendLogRecord(k, "C:\\KELVOR\\UNHP.LOG", record)) return false;
  if (c.logPnh == "Y" && !appendLogRecord(k, "C:\\KELVOR\\PNH.LOG", record.substr(0, kPnhRecordLength))) return false;
  if (c.logPnhu == "Y" && !appendLogRecord(k, "C:\\KELVOR\\PNHU.LOG", record)) return false;
  return true;
}

}  // namespace kelvor
