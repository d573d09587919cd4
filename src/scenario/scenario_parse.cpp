#include "scenario/scenario_parse.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "machine/dos_path.h"
#include "machine/video.h"
#include "scenario/scenario_text.h"

namespace kelvor {

namespace {

constexpr size_t kMaxNameLength = 255;   // one component, as the host file systems allow
constexpr size_t kMaxPathLength = 1024;
constexpr double kMaxWaitSeconds = 400.0 * 86400;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads from 1 to `most` digits at `pos`.
std::optional<int> digitsAt(std::string_view s, size_t& pos, size_t most) {
  size_t start = pos;
  int v = 0;
  while (pos < s.size() && pos - start < most && isDigit(s[pos])) v = v * 10 + (s[pos++] - '0');
  if (pos == start) return std::nullopt;
  return v;
}

bool separatorAt(std::string_view s, size_t& pos, char sep) {
  if (pos >= s.size() || s[pos] != sep) return false;
  ++pos;
  return true;
}

bool leapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysInMonth(int y, int m) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && leapYear(y) ? 29 : kDays[m - 1];
}

bool inRange(std::string_view word, int low, int high) {
  std::optional<int> v = scenarioNumber(word);
  return v && *v >= low && *v <= high;
}

bool isConfigName(std::string_view name) {
  if (name == "lastEventDate" || name == "lastPurgeDate") return true;
  for (const auto& item : defaultConfigItems())
    if (item.first == name) return true;
  return false;
}

std::optional<std::string> pathError(const std::string& word) {
  std::optional<ScenarioPath> p = scenarioPath(word);
  if (!p) return "not a path on a drive: " + word;
  if (p->parts.empty()) return "a drive's root is no file: " + word;
  return std::nullopt;
}

std::optional<std::string> cellError(const std::vector<std::string>& w, int lastCol) {
  if (!inRange(w[1], 1, kRows)) return "no such row: " + w[1];
  if (!inRange(w[2], 1, lastCol)) return "no such column: " + w[2];
  return std::nullopt;
}

}  // namespace

std::optional<int> scenarioNumber(std::string_view w) {
  size_t i = 0;
  bool negative = false;
  if (i < w.size() && (w[i] == '-' || w[i] == '+')) negative = w[i++] == '-';
  int base = 10;
  if (w.size() - i > 2 && w[i] == '0' && (w[i + 1] == 'x' || w[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  if (i >= w.size()) return std::nullopt;
  int64_t v = 0;
  for (; i < w.size(); ++i) {
    char c = w[i];
    int d = isDigit(c) ? c - '0' : -1;
    if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    if (d < 0 || d >= base) return std::nullopt;
    v = v * base + d;
    if (v > int64_t{INT_MAX} + 1) return std::nullopt;
  }
  if (negative) v = -v;
  if (v < INT_MIN || v > INT_MAX) return std::nullopt;
  return static_cast<int>(v);
}

std::optional<Micros> scenarioClock(std::string_view date, std::string_view time) {
  size_t p = 0;
  std::optional<int> mo = digitsAt(date, p, 2);
  if (!mo || !separatorAt(date, p, '-')) return std::nullopt;
  std::optional<int> d = digitsAt(date, p, 2);
  if (!d || !separatorAt(date, p, '-')) return std::nullopt;
  std::optional<int> y = digitsAt(date, p, 4);
  if (!y || p != date.size()) return std::nullopt;
  p = 0;
  std::optional<int> h = digitsAt(time, p, 2);
  if (!h || !separatorAt(time, p, ':')) return std::nullopt;
  std::optional<int> mi = digitsAt(time, p, 2);
  if (!mi || !separatorAt(time, p, ':')) return std::nullopt;
  std::optional<int> s = digitsAt(time, p, 2);
  if (!s) return std::nullopt;
  std::optional<int> hs = 0;
  if (p < time.size() && (!separatorAt(time, p, '.') || !(hs = digitsAt(time, p, 2)))) return std::nullopt;
  if (p != time.size()) return std::nullopt;
  if (*y < 1980 || *y > 2099 || *mo < 1 || *mo > 12 || *d < 1 || *d > daysInMonth(*y, *mo) || *h > 23 ||
      *mi > 59 || *s > 59)
    return std::nullopt;
  return fromDateTime(*y, *mo, *d, *h, *mi, *s, *hs);
}

std::optional<Micros> scenarioWait(std::string_view seconds) {
  std::string text(seconds);
  if (text.empty() || !(isDigit(text[0]) || text[0] == '.')) return std::nullopt;  // no sign, inf or nan
  char* end = nullptr;
  double s = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size() || !std::isfinite(s) || s < 0 || s > kMaxWaitSeconds) return std::nullopt;
  return static_cast<Micros>(std::llround(s * 1e6));
}

std::optional<ScenarioPath> scenarioPath(std::string_view dosPath) {
  DosPath d = splitDosPath(dosPath, 'C');
  if (d.drive < 'A' || d.drive > 'Z' || d.rest.size() > kMaxPathLength) return std::nullopt;
  ScenarioPath p{d.drive, {}};
  for (std::string_view c : d.names) {
    if (c == ".." || c.size() > kMaxNameLength || c.find('\0') != std::string_view::npos) return std::nullopt;
    p.parts.emplace_back(c);
  }
  return p;
}

std::optional<std::string> scenarioPictureError(std::string_view path) {
  if (path.empty() || path.size() > kMaxPathLength) return "no picture file: " + std::string(path);
  if (path.front() == '/') return "a picture goes below the pictures' directory: " + std::string(path);
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view c = path.substr(start, end - start);
    start = end + 1;
    if (c == ".." || c.size() > kMaxNameLength || c.find('\0') != std::string_view::npos)
      return "a picture goes below the pictures' directory: " + std::string(path);
  }
  if (path.back() == '/') return "no picture file: " + std::string(path);
  return std::nullopt;
}

std::optional<std::string> scenarioLineError(const std::vector<std::string>& w) {
  if (w.empty()) return "no command";
  const std::string& c = w[0];
  auto count = [&w](size_t n) -> std::optional<std::string> {
    if (w.size() != n) return "wrong number of words";
    return std::nullopt;
  };
  if (c == "home" || c == "group-home" || c == "start" || c == "screen") return count(1);
  if (c == "clock") {
    if (w.size() != 3 || !scenarioClock(w[1], w[2])) return "clock MM-DD-YYYY HH:MM:SS[.hh], a date of 1980 to 2099";
    return std::nullopt;
  }
  if (c == "env") {
    if (w.size() != 2 || w[1].find('=') == 0 || w[1].find('=') == std::string::npos) return "env NAME=VALUE";
    return std::nullopt;
  }
  if (c == "config") {
    if (w.size() < 2) return "config NAME=VALUE...";
    for (size_t i = 1; i < w.size(); ++i) {
      size_t eq = w[i].find('=');
      if (eq == std::string::npos) return "config NAME=VALUE...";
      if (!isConfigName(w[i].substr(0, eq))) return "no configuration item " + w[i].substr(0, eq);
    }
    return std::nullopt;
  }
  if (c == "drive") {
    if (w.size() != 2 || w[1].size() != 1 || !std::isalpha(static_cast<unsigned char>(w[1][0])))
      return "drive LETTER";
    return std::nullopt;
  }
  if (c == "file" || c == "program" || c == "expect-file") {
    if (auto e = count(3)) return e;
    return pathError(w[1]);
  }
  if (c == "companion") {
    if (auto e = count(3)) return e;
    if (w[2] != "admin" && w[2] != "calc" && w[2] != "mail") return "companion PATH admin|calc|mail";
    return pathError(w[1]);
  }
  if (c == "picture") {
    if (auto e = count(2)) return e;
    return scenarioPictureError(w[1]);
  }
  if (c == "mkdir" || c == "expect-no-file") {
    if (auto e = count(2)) return e;
    return pathError(w[1]);
  }
  if (c == "user") {
    if (w.size() != 4 || w[2].size() != 1) return "user \"PASSWORD\" LEVEL \"NAME\"";
    return std::nullopt;
  }
  if (c == "entry") {
    if (w.size() != 9 || !inRange(w[1], 1, 9999) || w[6].size() != 1 || w[7].size() != 1 || w[8].size() != 1)
      return "entry KEY \"title\" \"directory\" \"programFile\" \"parameters\" LEVEL PAUSE ASK";
    return std::nullopt;
  }
  if (c == "type") return count(2);
  if (c == "key") {
    if (w.size() < 2) return "key NAME...";
    for (size_t i = 1; i < w.size(); ++i)
      if (!keyByName(w[i])) return "unknown key " + w[i];
    return std::nullopt;
  }
  if (c == "wait") {
    if (w.size() != 2 || !scenarioWait(w[1])) return "wait SECONDS, 0 to 400 days";
    return std::nullopt;
  }
  if (c == "expect") {
    if (auto e = count(4)) return e;
    return cellError(w, kCols);
  }
  if (c == "expect-attr") {
    if (auto e = count(4)) return e;
    if (auto e = cellError(w, kCols)) return e;
    if (!inRange(w[3], 0, 255)) return "no attribute byte: " + w[3];
    return std::nullopt;
  }
  if (c == "expect-cursor") {
    if (auto e = count(3)) return e;
    return cellError(w, kCols + 1);  // column 81: a wrap is pending
  }
  if (c == "expect-tones" || c == "expect-beeps" || c == "expect-exit") {
    if (auto e = count(2)) return e;
    if (!inRange(w[1], c == "expect-exit" ? INT_MIN : 0, INT_MAX)) return "not a number: " + w[1];
    return std::nullopt;
  }
  return "unknown command " + c;
}

std::variant<std::vector<ScenarioLine>, ScenarioError> parseScenario(std::string_view text) {
  std::vector<ScenarioLine> lines;
  int number = 0;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    ++number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    size_t first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos || line[first] == '#') continue;
    std::optional<std::vector<std::string>> words = splitScenarioLine(line);
    if (!words || words->empty()) return ScenarioError{number, "an open quote or an unknown escape"};
    if (std::optional<std::string> e = scenarioLineError(*words)) return ScenarioError{number, *e};
    lines.push_back(ScenarioLine{number, std::move(*words)});
  }
  return lines;
}

}  // namespace kelvor
