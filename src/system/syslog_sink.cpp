#include "system/syslog_sink.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "machine/drive_settings.h"

namespace kelvor {

namespace {

std::string lowerCase(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool hasControl(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return true;
  return false;
}

// The reason a facility value is not taken, or empty when it was.
std::string takeFacility(SyslogSettings& s, std::string_view value) {
  if (lowerCase(value) == "off") {
    s.send = false;
    return "";
  }
  std::optional<int> f = facilityNamed(value);
  if (!f) return "\"" + std::string(value) + "\" is no facility (user, local0 to local7 or off)";
  s.send = true;
  s.facility = *f;
  return "";
}

std::string takeSocket(SyslogSettings& s, std::string_view value) {
  if (value.empty() || value.front() != '/') return "the socket is not an absolute path";
  if (hasControl(value)) return "the socket holds a control character";
  if (value.size() >= sizeof(sockaddr_un::sun_path)) return "the socket's path is too long";
  s.socket = std::string(value);
  return "";
}

std::string takeLine(SyslogSettings& s, std::string_view line) {
  size_t eq = line.find('=');
  if (eq == std::string_view::npos) return "no '=' (NAME=VALUE expected)";
  std::string key = lowerCase(trimmedSetting(line.substr(0, eq)));
  std::string_view value = trimmedSetting(line.substr(eq + 1));
  if (key == "facility") return takeFacility(s, value);
  if (key == "socket") return takeSocket(s, value);
  return "\"" + key + "\" is no setting (facility or socket)";
}

const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

}  // namespace

std::optional<int> facilityNamed(std::string_view name) {
  std::string n = lowerCase(name);
  if (n == "user") return kFacilityUser;
  if (n.size() == 6 && n.compare(0, 5, "local") == 0 && n[5] >= '0' && n[5] <= '7') return kFacilityLocal0 + (n[5] - '0');
  return std::nullopt;
}

SyslogSettings parseSyslogSettings(std::string_view text) {
  SyslogSettings s;
  s.problems = settingsLines(text, [&s](std::string_view line) { return takeLine(s, line); });
  return s;
}

SyslogSettings readSyslogSettings(const std::filesystem::path& file) {
  std::vector<std::string> problems;
  std::optional<std::string> text = readSettingsText(file, problems);
  SyslogSettings s = text ? parseSyslogSettings(*text) : SyslogSettings{};
  s.problems.insert(s.problems.end(), problems.begin(), problems.end());
  for (std::string& p : s.problems) p = file.string() + ": " + p;
  return s;
}

SyslogSettings syslogSettings(const std::map<std::string, std::string>& env, SyslogSettings file) {
  SyslogSettings s = std::move(file);
  if (auto it = env.find("KELVOR_SYSLOG"); it != env.end() && !it->second.empty()) {
    std::string why = takeFacility(s, trimmedSetting(it->second));
    if (!why.empty()) s.problems.push_back("KELVOR_SYSLOG: " + why);
  }
  if (auto it = env.find("KELVOR_SYSLOG_SOCKET"); it != env.end() && !it->second.empty()) {
    std::string why = takeSocket(s, it->second);
    if (!why.empty()) s.problems.push_back("KELVOR_SYSLOG_SOCKET: " + why);
  }
  return s;
}

std::string quotedValue(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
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

void addWord(SyslogLine& line, std::string_view key, std::string_view word) {
  if (!line.text.empty()) line.text += ' ';
  line.text.append(key).append("=").append(word);
}

void addText(SyslogLine& line, std::string_view key, std::string_view text) { addWord(line, key, quotedValue(text)); }

std::string syslogDatagram(int facility, int severity, const DateTime& time, int pid, std::string_view message) {
  int month = time.month >= 1 && time.month <= 12 ? time.month : 1;
  char head[64];
  std::snprintf(head, sizeof head, "<%d>%s %2d %02d:%02d:%02d kelvor[%d]: ", facility * 8 + severity,
                kMonths[month - 1], time.day, time.hour, time.minute, time.second, pid);
  return head + std::string(message);
}

SyslogSink::~SyslogSink() {
  if (fd >= 0) ::close(fd);
}

void openSyslog(SyslogSink& sink, const SyslogSettings& settings) {
  if (sink.fd >= 0) ::close(sink.fd);
  sink.fd = -1;
  if (!settings.send) return;
  sink.facility = settings.facility;
  sink.socket = settings.socket;
  // Unconnected: each line is addressed, so a log daemon that restarts gets
  // the next line on its new socket.
  sink.fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
}

bool syslogOpen(const SyslogSink& sink) { return sink.fd >= 0; }

bool sendSyslog(SyslogSink& sink, int facility, int severity, const DateTime& time, std::string_view message) {
  if (sink.fd < 0) return false;
  sockaddr_un to{};
  to.sun_family = AF_UNIX;
  if (sink.socket.size() >= sizeof to.sun_path) {
    ++sink.dropped;
    return false;
  }
  std::memcpy(to.sun_path, sink.socket.c_str(), sink.socket.size() + 1);
  std::string datagram = syslogDatagram(facility, severity, time, static_cast<int>(::getpid()), message);
  ssize_t n;
  do {
    n = ::sendto(sink.fd, datagram.data(), datagram.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
                 reinterpret_cast<const sockaddr*>(&to), sizeof to);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    ++sink.dropped;
    return false;
  }
  return true;
}

}  // namespace kelvor
