// The session, program and refusal records as syslog lines (see
// system/syslog_sink.h). Each starts "event=NAME"; names and paths are
// quoted; the password is never part of one.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include "session/kelvor.h"

namespace kelvor {

// The client of an SSH login: the first word of SSH_CONNECTION, else of
// SSH_CLIENT, when it is an IPv4 or IPv6 address; empty otherwise, so that a
// made-up value cannot put a word of its own on the line.
std::string remoteAddress(const std::map<std::string, std::string>& env);
// "2026-12-24T10:00:00" from a date mm-dd-yyyy and a time hh:mm[:ss];
// nothing when they do not read as such.
std::optional<std::string> isoTime(std::string_view date, std::string_view time);
// A duration text (" 2.2", " .5") as a plain number ("2.2", "0.5").
std::string hoursWord(std::string_view durationText);

struct TimeSpan {
  std::string startDate, startTime;  // mm-dd-yyyy, hh:mm:ss
  std::string endDate, endTime;
  std::string hours;                 // a duration text
};

// The session of k.session, ended as `span` says.
void syslogSession(Kelvor& k, const TimeSpan& span);
// A program run from the menu: its DOS path and the menu's title for it.
void syslogProgram(Kelvor& k, std::string_view program, std::string_view title, const TimeSpan& span);
// A refused password on `terminal`, the `attempts`-th in a row (3 locks the
// terminal). A companion's refusals are counted per user ID, given as `uid`.
void syslogRefusal(Kelvor& k, std::string_view terminal, int attempts, int64_t uid = -1);

}  // namespace kelvor
