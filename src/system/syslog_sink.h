// The records also sent to syslog, when the administrator asks for it: one
// datagram each, to journald by its native protocol (fields of their own)
// where it listens, else formatted as syslog(3) formats for /dev/log; on
// sockets of Kelvor's own so that a test (or a chroot) can name other paths.
// Sending never waits and never fails the program: a missing socket or a
// full buffer drops the line, and the drop is counted.
#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include "machine/timebase.h"

namespace kelvor {

inline constexpr const char* kSyslogSocket = "/dev/log";
inline constexpr const char* kJournalSocket = "/run/systemd/journal/socket";

// Facility and severity numbers of syslog(3).
constexpr int kFacilityUser = 1, kFacilityAuthPriv = 10, kFacilityLocal0 = 16;
constexpr int kSeverityWarning = 4, kSeverityNotice = 5, kSeverityInfo = 6;

struct SyslogSettings {
  bool send = false;
  int facility = kFacilityUser;  // of sessions and programs; refusals always go to AUTHPRIV
  std::string socket = kSyslogSocket;
  // Tried first for each line; empty for never. Naming a syslog socket turns
  // it off, so that a line goes where it was sent.
  std::string journal = kJournalSocket;
  // One text for each setting not taken: "line 2: ..." (with the file's
  // name in front when read from a file), "KELVOR_SYSLOG: ...".
  std::vector<std::string> problems;
};

// "user" and "local0" to "local7" (any case): the facility number.
std::optional<int> facilityNamed(std::string_view name);

// The settings file: lines "facility=NAME" (sending on) or "facility=off",
// "socket=PATH" (an absolute path; the journal is then not used) and
// "journal=PATH" or "journal=off"; blank lines and lines beginning with '#'
// say nothing. A later line wins.
SyslogSettings parseSyslogSettings(std::string_view text);
// The settings of a file (see readSettingsText); a missing file sends nothing.
SyslogSettings readSyslogSettings(const std::filesystem::path& file);
// The environment comes first: KELVOR_SYSLOG names a facility (sending on) or
// is "off"; KELVOR_SYSLOG_SOCKET names the socket in place of /dev/log (and
// turns the journal off), KELVOR_JOURNAL_SOCKET the journal's (or is "off").
SyslogSettings syslogSettings(const std::map<std::string, std::string>& env, SyslogSettings file);

// One field of a journal entry: its name and its value's bytes.
struct JournalField {
  std::string name, value;
  bool operator==(const JournalField&) const = default;
};

// A message of key=value fields, separated by single blanks, and the same
// values as journal fields KELVOR_<KEY> (the key in capitals).
struct SyslogLine {
  std::string text;
  std::vector<JournalField> fields;
};
// A value Kelvor makes itself (a number, a time): written as it is.
void addWord(SyslogLine& line, std::string_view key, std::string_view word);
// A value from outside (a name, a path): always in double quotes, with '\'
// and '"' escaped by a backslash and every control byte and every byte of
// 0x80 and above as \xHH, so that nothing in it can end the value or the line.
// Its field holds the bytes as they are.
void addText(SyslogLine& line, std::string_view key, std::string_view text);
// A name of the drive, in code page 437: quoted as addText does, its field
// holding the text in UTF-8.
void addDosText(SyslogLine& line, std::string_view key, std::string_view text);
std::string quotedValue(std::string_view text);

// The datagram of the journal's native protocol: NAME=value lines, a value
// holding a newline in the binary form (NAME, newline, its length as 64 bits
// little-endian, the value, newline).
std::string journalDatagram(const std::vector<JournalField>& fields);

// The datagram: "<PRI>Mmm dd hh:mm:ss kelvor[PID]: MESSAGE", PRI being
// facility * 8 + severity and the day blank-padded to two places.
std::string syslogDatagram(int facility, int severity, const DateTime& time, int pid, std::string_view message);

// The socket, opened once; nothing is sent while it is closed.
struct SyslogSink {
  int fd = -1;
  int facility = kFacilityUser;
  std::string socket;
  std::string journal;   // empty for none
  uint64_t dropped = 0;  // lines the socket did not take
  SyslogSink() = default;
  SyslogSink(const SyslogSink&) = delete;
  SyslogSink& operator=(const SyslogSink&) = delete;
  ~SyslogSink();
};

// Opens the sink when the settings say to send; a socket that cannot be made
// leaves it closed.
void openSyslog(SyslogSink& sink, const SyslogSettings& settings);
bool syslogOpen(const SyslogSink& sink);
// Sends one datagram without waiting; false (and counted) when it was dropped.
bool sendSyslog(SyslogSink& sink, int facility, int severity, const DateTime& time, std::string_view message);
// Sends one line: to the journal, the fields of the line and MESSAGE (its
// text), PRIORITY, SYSLOG_FACILITY, SYSLOG_IDENTIFIER=kelvor, SYSLOG_PID and
// MESSAGE_ID when `messageId` is not empty; to syslog (when the journal's
// socket is missing or nobody listens on it), its text. False (and counted)
// when it was dropped.
bool sendLine(SyslogSink& sink, int facility, int severity, const DateTime& time, const SyslogLine& line,
              std::string_view messageId);

}  // namespace kelvor
