/*
 * Reads the syslog settings from text and environment, builds each log line in two forms side by
 * side, and sends it as one datagram. openSyslog must come first: it copies the settings into the
 * sink and makes the one socket used for both the journal and syslog. sendLine tries the journal's
 * path and falls back to sendSyslog when nobody is there. While the descriptor is -1 both return
 * false without counting a drop.
 */
#include "system/syslog_sink.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "machine/cp437.h"
#include "machine/settings_file.h"

namespace kelvor {

namespace {

// The reason a facility value is not taken, or empty when it was.
std::string takeFacility(SyslogSettings& s, std::string_view value) {
  // "off" stops sending but leaves the facility as it was; a later valid name turns sending on
  // again. An unknown name changes nothing.
  if (lowerSetting(value) == "off") {
    s.send = false;
    return "";
  }
  std::optional<int> f = facilityNamed(value);
  if (!f) return "\"" + std::string(value) + "\" is no facility (user, local0 to local7 or off)";
  s.send = true;
  s.facility = *f;
  return "";
}

// Why a socket's path cannot be used, or empty.
std::string socketProblem(std::string_view value) {
  if (value.empty() || value.front() != '/') return "the socket is not an absolute path";
  if (holdsControl(value)) return "the socket holds a control character";
  // The comparison is >= to keep room for the closing zero: with Linux's 108-byte sun_path the
  // longest path taken has 107 bytes.
  if (value.size() >= sizeof(sockaddr_un::sun_path)) return "the socket's path is too long";
  return "";
}

std::string takeSocket(SyslogSettings& s, std::string_view value) {
  if (std::string why = socketProblem(value); !why.empty()) return why;
  s.socket = std::string(value);
  // This makes the order of settings matter: a journal named before the socket is lost, one named
  // after it is kept.
  s.journal.clear();
  return "";
}

std::string takeJournal(SyslogSettings& s, std::string_view value) {
  // Tested before socketProblem, which would refuse "off" as no absolute path.
  if (lowerSetting(value) == "off") {
    s.journal.clear();
    return "";
  }
  if (std::string why = socketProblem(value); !why.empty()) return why;
  s.journal = std::string(value);
  return "";
}

std::string takeLine(SyslogSettings& s, std::string_view line) {
  // The first '=' splits the line, so a path may hold another one.
  size_t eq = line.find('=');
  if (eq == std::string_view::npos) return "no '=' (NAME=VALUE expected)";
  std::string key = lowerSetting(trimmedSetting(line.substr(0, eq)));
  std::string_view value = trimmedSetting(line.substr(eq + 1));
  if (key == "facility") return takeFacility(s, value);
  if (key == "socket") return takeSocket(s, value);
  if (key == "journal") return takeJournal(s, value);
  return "\"" + key + "\" is no setting (facility, socket or journal)";
}

const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

}  // namespace

std::optional<int> facilityNamed(std::string_view name) {
  std::string n = lowerSetting(name);
  if (n == "user") return kFacilityUser;
  // The length test keeps out names such as "local10"; "LOCAL3" gives 16 + 3 = 19.
  if (n.size() == 6 && n.compare(0, 5, "local") == 0 && n[5] >= '0' && n[5] <= '7')
    return kFacilityLocal0 + (n[5] - '0');
  return std::nullopt;
}

SyslogSettings parseSyslogSettings(std::string_view text) {
  SyslogSettings s;
  s.problems = settingsLines(text, [&s](std::string_view line) { return takeLine(s, line); });
  return s;
}

SyslogSettings readSyslogSettings(const std::filesystem::path& file) {
  SyslogSettings s;
  s.problems = takeSettingsFile(file, [&s](std::string_view line) { return takeLine(s, line); });
  for (std::string& p : s.problems) p = file.string() + ": " + p;
  return s;
}

SyslogSettings syslogSettings(const std::map<std::string, std::string>& env, SyslogSettings file) {
  SyslogSettings s = std::move(file);
  takeSettingVariable(env, "KELVOR_SYSLOG", s.problems,
                      [&s](std::string_view value) { return takeFacility(s, trimmedSetting(value)); });
  takeSettingVariable(env, "KELVOR_SYSLOG_SOCKET", s.problems,
                      [&s](std::string_view value) { return takeSocket(s, value); });
  // Taken after KELVOR_SYSLOG_SOCKET, whose handler clears the journal; the other way round, a
  // journal named in the environment would be lost when both are set.
  takeSettingVariable(env, "KELVOR_JOURNAL_SOCKET", s.problems,
                      [&s](std::string_view value) { return takeJournal(s, value); });
  return s;
}

std::string quotedValue(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    // Unsigned, so that byte 0xE9 is written as \xE9 and not sign-extended to a longer number.
    unsigned char b = static_cast<unsigned char>(c);
    if (c == '\\' || c == '"') {
      out += '\\';
      out += c;
    } else if (b < 0x20 || b >= 0x7f) {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", b);
      out += hex;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

namespace {

// Adds the same value twice: `shown` to the text, `value` to the fields. For key "file" and text
// a"b, addText yields file="a\"b" in the text and a field KELVOR_FILE holding a"b.
void addPair(SyslogLine& line, std::string_view key, std::string_view shown, std::string_view value) {
  if (!line.text.empty()) line.text += ' ';
  line.text.append(key).append("=").append(shown);
  std::string name = "KELVOR_";
  for (char c : key) name += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  line.fields.push_back(JournalField{name, std::string(value)});
}

}  // namespace

void addWord(SyslogLine& line, std::string_view key, std::string_view word) { addPair(line, key, word, word); }

void addText(SyslogLine& line, std::string_view key, std::string_view text) {
  addPair(line, key, quotedValue(text), text);
}

// The two forms differ in encoding: byte 0x82 shows as \x82 in the text and becomes a UTF-8 e with
// acute accent in the field.
void addDosText(SyslogLine& line, std::string_view key, std::string_view text) {
  std::string utf8;
  for (char c : text) appendUtf8(utf8, cp437ToUnicode(static_cast<uint8_t>(c)));
  addPair(line, key, quotedValue(text), utf8);
}

std::string journalDatagram(const std::vector<JournalField>& fields) {
  std::string out;
  for (const JournalField& f : fields) {
    out += f.name;
    if (f.value.find('\n') == std::string::npos) {
      out.append("=").append(f.value).append("\n");
      continue;
    }
    out += '\n';
    // The length goes out lowest byte first whatever the host's order: 300 is 0x2C, 0x01 and six
    // zero bytes. The reader needs it because the value's own newlines cannot mark its end.
    uint64_t n = f.value.size();
    for (int i = 0; i < 8; ++i) out += static_cast<char>((n >> (8 * i)) & 0xFF);
    out.append(f.value).append("\n");
  }
  return out;
}

std::string syslogDatagram(int facility, int severity, const DateTime& time, int pid, std::string_view message) {
  // A month outside 1 to 12 is shown as January, which keeps the index inside kMonths.
  int month = time.month >= 1 && time.month <= 12 ? time.month : 1;
  char head[64];
  // Facility 16 with severity 6 gives 16 * 8 + 6, so the line starts with <134>.
  std::snprintf(head, sizeof head, "<%d>%s %2d %02d:%02d:%02d kelvor[%d]: ", facility * 8 + severity,
                kMonths[month - 1], time.day, time.hour, time.minute, time.second, pid);
  return head + std::string(message);
}

SyslogSink::~SyslogSink() {
  if (fd >= 0) ::close(fd);
}

void openSyslog(SyslogSink& sink, const SyslogSettings& settings) {
  // An open sink may be opened again: the old descriptor is closed first, and the count of dropped
  // lines goes on. With sending off, the sink stays closed.
  if (sink.fd >= 0) ::close(sink.fd);
  sink.fd = -1;
  if (!settings.send) return;
  sink.facility = settings.facility;
  sink.socket = settings.socket;
  sink.journal = settings.journal;
  // Unconnected: each line is addressed, so a log daemon that restarts gets
  // the next line on its new socket.
  sink.fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
}

bool syslogOpen(const SyslogSink& sink) { return sink.fd >= 0; }

namespace {

// 0, or the errno of a datagram that did not go.
int sendTo(const SyslogSink& sink, const std::string& path, const std::string& datagram) {
  sockaddr_un to{};
  to.sun_family = AF_UNIX;
  // Checked again before the copy, which takes the closing zero along and so needs size + 1 bytes.
  if (path.size() >= sizeof to.sun_path) return ENAMETOOLONG;
  std::memcpy(to.sun_path, path.c_str(), path.size() + 1);
  ssize_t n;
  // Only an interrupted call is repeated; a full buffer comes back as an error at once, because
  // neither the socket nor the call blocks.
  do {
    n = ::sendto(sink.fd, datagram.data(), datagram.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
                 reinterpret_cast<const sockaddr*>(&to), sizeof to);
  } while (n < 0 && errno == EINTR);
  return n < 0 ? errno : 0;
}

}  // namespace

bool sendSyslog(SyslogSink& sink, int facility, int severity, const DateTime& time, std::string_view message) {
  if (sink.fd < 0) return false;
  if (sendTo(sink, sink.socket, syslogDatagram(facility, severity, time, static_cast<int>(::getpid()), message)) != 0) {
    ++sink.dropped;
    return false;
  }
  return true;
}

bool sendLine(SyslogSink& sink, int facility, int severity, const DateTime& time, const SyslogLine& line,
              std::string_view messageId) {
  if (sink.fd < 0) return false;
  if (!sink.journal.empty()) {
    // A copy, since the caller's line stays as it is and its text may still be needed for syslog.
    std::vector<JournalField> fields = line.fields;
    fields.push_back({"MESSAGE", line.text});
    if (!messageId.empty()) fields.push_back({"MESSAGE_ID", std::string(messageId)});
    fields.push_back({"PRIORITY", std::to_string(severity)});
    fields.push_back({"SYSLOG_FACILITY", std::to_string(facility)});
    fields.push_back({"SYSLOG_IDENTIFIER", "kelvor"});
    fields.push_back({"SYSLOG_PID", std::to_string(::getpid())});
    int err = sendTo(sink, sink.journal, journalDatagram(fields));
    if (err == 0) return true;
    // Anything but "nobody there" (a full buffer) drops the line.
    if (err != ENOENT && err != ECONNREFUSED && err != ENOTSOCK) {
      ++sink.dropped;
      return false;
    }
  }
  // The failed journal attempt was not counted, so a line that syslog refuses too counts as one
  // drop.
  return sendSyslog(sink, facility, severity, time, line.text);
}

}  // namespace kelvor
