#include "session/live_file.h"

#include <cstdint>
#include <cstdio>
#include <map>

#include "machine/timebase.h"

namespace kelvor {

namespace {

constexpr std::string_view kLiveHeading = "KELVOR SESSION 1\n";
constexpr std::string_view kRequestHeading = "KELVOR LOGOFF 1\n";
constexpr std::string_view kScreenLine = "screen\n";
constexpr std::string_view kSumKey = "\nsum=";
constexpr size_t kScreenBytes = kRows * kCols * 2;
constexpr size_t kLongestValue = 200;

uint64_t checksum(std::string_view bytes) {
  uint64_t h = 14695981039346656037ull;  // FNV-1a
  for (char c : bytes) {
    h ^= static_cast<uint8_t>(c);
    h *= 1099511628211ull;
  }
  return h;
}

std::string hex16(uint64_t v) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(v));
  return text;
}

std::string clean(std::string_view v) {
  std::string out(v.substr(0, kLongestValue));
  for (char& c : out)
    if (static_cast<uint8_t>(c) < 0x20 || c == 0x7f) c = '?';
  return out;
}

void addLine(std::string& out, std::string_view key, std::string_view value) {
  out += key;
  out += '=';
  out += clean(value);
  out += '\n';
}

// The key=value lines of `text` up to the line `end` (or its end); false
// when a line is no such pair or a key comes twice.
bool readLines(std::string_view& text, std::string_view end, std::map<std::string, std::string, std::less<>>& out) {
  while (!text.empty()) {
    if (!end.empty() && text.substr(0, end.size()) == end) return true;
    size_t nl = text.find('\n');
    if (nl == std::string_view::npos) return false;
    std::string_view line = text.substr(0, nl);
    text.remove_prefix(nl + 1);
    size_t eq = line.find('=');
    if (eq == std::string_view::npos || eq == 0 || line.size() - eq - 1 > kLongestValue) return false;
    for (char c : line)
      if (static_cast<uint8_t>(c) < 0x20 || c == 0x7f) return false;
    if (!out.emplace(std::string(line.substr(0, eq)), std::string(line.substr(eq + 1))).second) return false;
  }
  return end.empty();
}

std::string take(std::map<std::string, std::string, std::less<>>& lines, std::string_view key) {
  auto it = lines.find(key);
  return it == lines.end() ? std::string() : it->second;
}

std::optional<int> smallNumber(std::string_view s, int lowest, int highest) {
  if (s.empty() || s.size() > 6) return std::nullopt;
  int v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  if (v < lowest || v > highest) return std::nullopt;
  return v;
}

bool isId(std::string_view s) {
  if (s.size() != 16) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// "mm-dd-yyyy hh:mm:ss" as seconds of its own calendar.
std::optional<long long> secondsOf(std::string_view t) {
  if (t.size() != 19 || t[2] != '-' || t[5] != '-' || t[10] != ' ' || t[13] != ':' || t[16] != ':') return std::nullopt;
  auto n = [&](size_t at, size_t len, int lo, int hi) { return smallNumber(t.substr(at, len), lo, hi); };
  std::optional<int> mo = n(0, 2, 1, 12), d = n(3, 2, 1, 31), y = n(6, 4, 1970, 9999);
  std::optional<int> h = n(11, 2, 0, 23), mi = n(14, 2, 0, 59), s = n(17, 2, 0, 59);
  if (!mo || !d || !y || !h || !mi || !s) return std::nullopt;
  return fromDateTime(*y, *mo, *d, *h, *mi, *s) / kSecond;
}

}  // namespace

std::string liveFileBytes(const LiveState& s, const Page& screen) {
  std::string out(kLiveHeading);
  addLine(out, "id", s.id);
  addLine(out, "pid", std::to_string(s.pid));
  addLine(out, "started", s.started);
  addLine(out, "terminal", s.terminal);
  addLine(out, "remote", s.remote);
  addLine(out, "state", s.state);
  addLine(out, "since", s.since);
  addLine(out, "user", s.user);
  addLine(out, "level", s.level);
  addLine(out, "login", s.login);
  addLine(out, "menu", s.menu);
  addLine(out, "program", s.program);
  addLine(out, "programSince", s.programSince);
  addLine(out, "cursor",
          std::to_string(s.cursorRow) + " " + std::to_string(s.cursorCol) + " " + std::to_string(s.cursorStart) + " " +
              std::to_string(s.cursorEnd));
  out += kScreenLine;
  for (const Cell& c : screen) {
    out += static_cast<char>(c.ch);
    out += static_cast<char>(c.attr);
  }
  uint64_t sum = checksum(out);
  out += kSumKey;
  out += hex16(sum);
  out += '\n';
  return out;
}

std::optional<LiveRecord> parseLiveFile(std::string_view bytes) {
  if (bytes.substr(0, kLiveHeading.size()) != kLiveHeading) return std::nullopt;
  std::string_view rest = bytes.substr(kLiveHeading.size());
  std::map<std::string, std::string, std::less<>> lines;
  if (!readLines(rest, kScreenLine, lines)) return std::nullopt;
  rest.remove_prefix(kScreenLine.size());
  if (rest.size() < kScreenBytes + kSumKey.size() + 17) return std::nullopt;
  std::string_view cells = rest.substr(0, kScreenBytes);
  std::string_view sum = rest.substr(kScreenBytes, kSumKey.size() + 17);
  if (sum.substr(0, kSumKey.size()) != kSumKey || sum.back() != '\n') return std::nullopt;
  size_t covered = static_cast<size_t>(cells.data() + cells.size() - bytes.data());
  if (sum.substr(kSumKey.size(), 16) != hex16(checksum(bytes.substr(0, covered)))) return std::nullopt;

  LiveRecord r;
  LiveState& s = r.state;
  s.id = take(lines, "id");
  if (!isId(s.id)) return std::nullopt;
  std::string pid = take(lines, "pid");
  if (pid.empty() || pid.size() > 10 || pid.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  s.pid = std::stol(pid);
  s.started = take(lines, "started");
  s.terminal = take(lines, "terminal");
  s.remote = take(lines, "remote");
  s.state = take(lines, "state");
  s.since = take(lines, "since");
  s.user = take(lines, "user");
  s.level = take(lines, "level");
  s.login = take(lines, "login");
  s.menu = take(lines, "menu");
  s.program = take(lines, "program");
  s.programSince = take(lines, "programSince");
  std::string cursor = take(lines, "cursor");
  int v[4] = {};
  size_t at = 0;
  for (int i = 0; i < 4; ++i) {
    size_t end = i < 3 ? cursor.find(' ', at) : cursor.size();
    if (end == std::string::npos) return std::nullopt;
    std::optional<int> n = smallNumber(std::string_view(cursor).substr(at, end - at), 0, i == 1 ? kCols : 255);
    if (!n || (i == 0 && *n >= kRows)) return std::nullopt;
    v[i] = *n;
    at = end + 1;
  }
  s.cursorRow = v[0], s.cursorCol = v[1], s.cursorStart = v[2], s.cursorEnd = v[3];
  for (size_t i = 0; i < r.screen.size(); ++i)
    r.screen[i] = Cell{static_cast<uint8_t>(cells[2 * i]), static_cast<uint8_t>(cells[2 * i + 1])};
  return r;
}

std::string logoffMessageText(std::string_view text) {
  std::string out(text.substr(0, kLogoffMessageWidth));
  for (char& c : out)
    if (c < 0x20 || c > 0x7e) c = '?';
  return out;
}

std::string logoffRequestBytes(const LogoffRequest& r) {
  std::string out(kRequestHeading);
  addLine(out, "id", r.id);
  addLine(out, "message", logoffMessageText(r.message));
  return out;
}

std::optional<LogoffRequest> parseLogoffRequest(std::string_view bytes) {
  if (bytes.substr(0, kRequestHeading.size()) != kRequestHeading) return std::nullopt;
  std::string_view rest = bytes.substr(kRequestHeading.size());
  std::map<std::string, std::string, std::less<>> lines;
  if (!readLines(rest, "", lines) || lines.size() != 2) return std::nullopt;
  LogoffRequest r{take(lines, "id"), take(lines, "message")};
  if (!isId(r.id) || !lines.count("message") || logoffMessageText(r.message) != r.message) return std::nullopt;
  return r;
}

std::optional<long long> secondsBetween(std::string_view from, std::string_view to) {
  std::optional<long long> a = secondsOf(from), b = secondsOf(to);
  if (!a || !b) return std::nullopt;
  return *b - *a;
}

}  // namespace kelvor
