// The session, program and refusal records as syslog lines (see
// system/syslog_sink.h). Each starts "event=NAME session=ID"; names and paths
// are quoted; the password is never part of one.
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

// A fresh session id: 16 lowercase hex digits from the kernel's random
// source, so that the lines of many Kelvors and machines never share one.
std::string newSessionId();
// The id that every line of this Kelvor carries: made when its gate opens
// (sessionGate), kept by the login that follows, so the refusals on the
// way to a login, the login's program runs and its session line share it.
// "-" before the first gate.
std::string_view sessionIdOf(const Kelvor& k);
// The journal's MESSAGE_ID of an event (the catalog explains each); empty
// for an event without one.
std::string_view messageIdOf(std::string_view event);

// How a program of the menu ended, as the program line says it: its exit
// status ("0" to "255"), the signal that killed it ("SIGKILL"), or "-" when
// it never started.
std::string exitWord(const std::optional<ChildEnd>& end);

// The start of every line: event, session id and, when `withUser`, the
// session's user and level; a new kind of line starts here and goes out by
// sendEventLine, whose severity and facility it chooses.
SyslogLine startLine(Kelvor& k, std::string_view event, bool withUser);
// The terminal and, for an SSH login, the remote address.
void addPlace(Kelvor& k, SyslogLine& line, std::string_view terminal);
// The host directory of drive C, to tell the Kelvors of several drives apart.
void addDrive(Kelvor& k, SyslogLine& line);
void sendEventLine(Kelvor& k, int facility, int severity, const SyslogLine& line);

struct TimeSpan {
  std::string startDate, startTime;  // mm-dd-yyyy, hh:mm:ss
  std::string endDate, endTime;
  std::string hours;  // a duration text
};

// The session of k.session, ended as `span` says.
void syslogSession(Kelvor& k, const TimeSpan& span);
// A program run from the menu: its DOS path, the menu's title for it and its end.
void syslogProgram(Kelvor& k, std::string_view program, std::string_view title, const TimeSpan& span,
                   const std::optional<ChildEnd>& end);
// A refused password on `terminal`, the `attempts`-th in a row (3 locks the
// terminal). A companion's refusals are counted per user ID, given as `uid`.
void syslogRefusal(Kelvor& k, std::string_view terminal, int attempts, int64_t uid = -1);
// The administrator ended the session from outside (kelvor-admin logoff),
// with the message the person was shown.
void syslogForcedLogoff(Kelvor& k, std::string_view message);

}  // namespace kelvor
