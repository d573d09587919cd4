/*
 * Turns session events into syslog lines and sends them. Each of the four syslog functions returns
 * at once when syslog is not open, else has startLine begin the line, adds the place, its own
 * fields and the drive, and passes the result to sendEventLine. That function takes the event name
 * back from the first field to look up the message id, so the event must stay in front. The text
 * helpers turn times, durations and addresses into words that suit a line.
 */
#include "session/syslog_records.h"

#include <arpa/inet.h>
#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "session/login_attempts.h"
#include "system/files.h"
#include "system/syslog_sink.h"

namespace kelvor {

namespace {

std::string firstWord(std::string_view s) {
  size_t start = s.find_first_not_of(' ');
  if (start == std::string_view::npos) return "";
  size_t end = s.find(' ', start);
  return std::string(s.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
}

// inet_pton accepts only a complete address in text form, so an empty word or one with other text
// after the address fails; 16 bytes hold the longer IPv6 result.
bool isAddress(const std::string& text) {
  unsigned char buf[16];
  return inet_pton(AF_INET, text.c_str(), buf) == 1 || inet_pton(AF_INET6, text.c_str(), buf) == 1;
}

// A range that runs past the end counts as not being digits, so isoTime can call this before it
// has checked the length of the time.
bool digitsAt(std::string_view s, size_t at, size_t n) {
  if (at + n > s.size()) return false;
  for (size_t i = at; i < at + n; ++i)
    if (s[i] < '0' || s[i] > '9') return false;
  return true;
}

// A time the record holds: bare when it reads, else quoted as it stands.
void addTime(SyslogLine& line, std::string_view key, std::string_view date, std::string_view time) {
  if (std::optional<std::string> iso = isoTime(date, time)) addWord(line, key, *iso);
  else addText(line, key, std::string(date) + " " + std::string(time));
}

void addSpan(SyslogLine& line, const TimeSpan& span) {
  addTime(line, "start", span.startDate, span.startTime);
  addTime(line, "end", span.endDate, span.endTime);
  addWord(line, "hours", hoursWord(span.hours));
}

// One fixed id per event, as the catalog (packaging/kelvor.catalog) has them.
struct EventId {
  const char* event;
  const char* id;
};
constexpr EventId kMessageIds[] = {
    {"session", "a9fbc86a40c94599b1063365af019ff3"},
    {"program", "887b30ab936e4298ae078dcb8523cb44"},
    {"refused", "f3aad5cf49164f1f97f80a7798356640"},
    {"logoff", "4c1e0b7d2a9f4e6b8d53f0a1c7e29b64"},
};

}  // namespace

std::string newSessionId() {
  uint64_t bits = 0;
  // GRND_NONBLOCK makes the call fail instead of waiting while the kernel's random source is not
  // ready, so making an id cannot hang; a short read takes the fallback too.
  if (getrandom(&bits, sizeof bits, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bits)) {
    // Too early in boot for the random source: the time and the process tell Kelvors apart.
    bits = static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()) * 0x9E3779B97F4A7C15u ^
           static_cast<uint64_t>(::getpid());
  }
  // Sixteen digits and the closing null; the format pads with zeros, so a small value still gives
  // the full length.
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(bits));
  return text;
}

// The view points into k.sessionId unless that is empty, so it must not be kept across a change of
// that string.
std::string_view sessionIdOf(const Kelvor& k) { return k.sessionId.empty() ? std::string_view("-") : k.sessionId; }

std::string_view messageIdOf(std::string_view event) {
  for (const EventId& e : kMessageIds)
    if (event == e.event) return e.id;
  return "";
}

std::string exitWord(const std::optional<ChildEnd>& end) {
  if (!end) return "-";
  if (end->signal == 0) return std::to_string(end->code);
  // The abbreviation comes without its "SIG" and is null for a signal that has none: 9 gives
  // "SIGKILL", while a real-time signal such as 40 gives "SIG40".
  const char* name = sigabbrev_np(end->signal);
  return "SIG" + (name ? std::string(name) : std::to_string(end->signal));
}

SyslogLine startLine(Kelvor& k, std::string_view event, bool withUser) {
  SyslogLine line;
  addWord(line, "event", event);
  addWord(line, "session", sessionIdOf(k));
  if (withUser) {
    addDosText(line, "user", upperCase(trimRight(k.session.userName)));  // as the records have it
    // A session recovered from a launch marker has no level of its own.
    addWord(line, "level", k.session.userLevel.empty() ? "-" : std::to_string(levelValue(k.session.userLevel)));
  }
  return line;
}

void addPlace(Kelvor& k, SyslogLine& line, std::string_view terminal) {
  addText(line, "terminal", terminal);
  std::string remote = remoteAddress(k.m.env);
  if (!remote.empty()) addWord(line, "remote", remote);
}

void addDrive(Kelvor& k, SyslogLine& line) {
  // An unmapped drive C still puts the field on the line, with an empty text.
  const auto& root = k.m.drives.roots['C' - 'A'];
  addText(line, "drive", root ? root->string() : "");
}

void sendEventLine(Kelvor& k, int facility, int severity, const SyslogLine& line) {
  if (!syslogOpen(k.syslog)) return;
  // A line without fields gives an empty event, and an event missing from the table an empty
  // message id; the line is sent in both cases.
  std::string_view event = line.fields.empty() ? std::string_view() : std::string_view(line.fields.front().value);
  sendLine(k.syslog, facility, severity, k.m.dateTime(), line, messageIdOf(event));
}

std::string remoteAddress(const std::map<std::string, std::string>& env) {
  for (const char* name : {"SSH_CONNECTION", "SSH_CLIENT"}) {
    auto it = env.find(name);
    if (it == env.end()) continue;
    std::string word = firstWord(it->second);
    // The first variable that exists decides: when SSH_CONNECTION is set but does not begin with
    // an address, the result is empty and SSH_CLIENT is not tried.
    return isAddress(word) ? word : "";
  }
  return "";
}

std::optional<std::string> isoTime(std::string_view date, std::string_view time) {
  // The length is tested first because the fixed positions after it are read without a further
  // check. "12-24-2026" with "10:00" becomes "2026-12-24T10:00:00", the seconds staying "00" when
  // the time has none.
  if (date.size() != 10 || !digitsAt(date, 0, 2) || date[2] != '-' || !digitsAt(date, 3, 2) || date[5] != '-' ||
      !digitsAt(date, 6, 4))
    return std::nullopt;
  if (!digitsAt(time, 0, 2) || time.size() < 5 || time[2] != ':' || !digitsAt(time, 3, 2)) return std::nullopt;
  std::string seconds = "00";
  if (time.size() != 5) {
    if (time.size() != 8 || time[5] != ':' || !digitsAt(time, 6, 2)) return std::nullopt;
    seconds = std::string(time.substr(6, 2));
  }
  return std::string(date.substr(6, 4)) + "-" + std::string(date.substr(0, 2)) + "-" + std::string(date.substr(3, 2)) +
         "T" + std::string(time.substr(0, 5)) + ":" + seconds;
}

std::string hoursWord(std::string_view durationText) {
  // For a text that is empty or all blanks the search gives npos, and substr would throw on that;
  // min turns it into the length, which leaves an empty string and so the result "0".
  std::string s(durationText.substr(std::min(durationText.find_first_not_of(' '), durationText.size())));
  if (s.empty()) return "0";
  if (s.front() == '.') s.insert(0, "0");
  return s;
}

void syslogSession(Kelvor& k, const TimeSpan& span) {
  // sendEventLine makes the same test, but asking here saves building a line that would be
  // dropped.
  if (!syslogOpen(k.syslog)) return;
  SyslogLine line = startLine(k, "session", true);
  addPlace(k, line, k.terminal);
  addSpan(line, span);
  addDrive(k, line);
  sendEventLine(k, k.syslog.facility, kSeverityInfo, line);
}

void syslogProgram(Kelvor& k, std::string_view program, std::string_view title, const TimeSpan& span,
                   const std::optional<ChildEnd>& end) {
  if (!syslogOpen(k.syslog)) return;
  SyslogLine line = startLine(k, "program", true);
  addPlace(k, line, k.terminal);
  addDosText(line, "program", program);
  addDosText(line, "title", trimRight(title));
  addSpan(line, span);
  addWord(line, "exit", exitWord(end));
  addDrive(k, line);
  sendEventLine(k, k.syslog.facility, kSeverityInfo, line);
}

void syslogRefusal(Kelvor& k, std::string_view terminal, int attempts, int64_t uid) {
  if (!syslogOpen(k.syslog)) return;
  SyslogLine line = startLine(k, "refused", false);
  addPlace(k, line, terminal);
  addWord(line, "attempts", std::to_string(attempts));
  // User ID 0 is a real one, so only a negative value, such as the default -1, leaves the field
  // out.
  if (uid >= 0) addWord(line, "uid", std::to_string(uid));
  addDrive(k, line);
  // The third in a row locks the terminal and sounds the alarm.
  sendEventLine(k, kFacilityAuthPriv, attempts >= 3 ? kSeverityWarning : kSeverityNotice, line);
}

void syslogForcedLogoff(Kelvor& k, std::string_view message) {
  if (!syslogOpen(k.syslog)) return;
  SyslogLine line = startLine(k, "logoff", true);
  addPlace(k, line, k.terminal);
  addDosText(line, "message", message);
  addDrive(k, line);
  sendEventLine(k, k.syslog.facility, kSeverityNotice, line);
}

}  // namespace kelvor
