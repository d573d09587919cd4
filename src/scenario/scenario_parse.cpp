/*
 * Checks a whole scenario text before any of it is used, and stops at the first malformed line.
 * parseScenario cuts the text at newlines, has splitScenarioLine break up what is neither blank
 * nor a comment, and passes the words to scenarioLineError. That looks up the command's shape and
 * lets argError judge the words after the command. Checkers return a message, or nothing when the
 * word is good; converters such as scenarioClock return a value, or nothing when it is bad.
 * argError calls the converters themselves, so a word that passes here also converts later.
 */
#include "scenario/scenario_parse.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "machine/dos_path.h"
#include "machine/video.h"
#include "scenario/scenario_shape.h"
#include "scenario/scenario_text.h"

namespace kelvor {

namespace {

constexpr size_t kMaxNameLength = 255;  // one component, as the host file systems allow
constexpr size_t kMaxPathLength = 1024;
// 400 days, which is 34,560,000 seconds or 3.456e13 microseconds.
constexpr double kMaxWaitSeconds = 400.0 * 86400;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads from 1 to `most` digits at `pos`.
std::optional<int> digitsAt(std::string_view s, size_t& pos, size_t most) {
  size_t start = pos;
  int v = 0;
  while (pos < s.size() && pos - start < most && isDigit(s[pos])) v = v * 10 + (s[pos++] - '0');
  // On success `pos` is left just past the digits taken, even if more digits follow, so the caller
  // has to test what comes next: "123-" with `most` 2 gives 12, and the separator test then fails
  // on the 3.
  if (pos == start) return std::nullopt;
  return v;
}

bool separatorAt(std::string_view s, size_t& pos, char sep) {
  if (pos >= s.size() || s[pos] != sep) return false;
  ++pos;
  return true;
}

bool leapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// `m` must already be 1 to 12, since it indexes the table.
int daysInMonth(int y, int m) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && leapYear(y) ? 29 : kDays[m - 1];
}

bool inRange(std::string_view word, int low, int high) {
  // Hex counts too: "0x19" is row 25. A word that is no number fails just like one out of range.
  std::optional<int> v = scenarioNumber(word);
  return v && *v >= low && *v <= high;
}

bool isConfigName(std::string_view name) {
  // These two names are accepted on top of the default items, whose list does not hold them.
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

// Why word i is no `a`; `usage` where the word has no message of its own.
std::optional<std::string> argError(ScenarioArg a, const std::vector<std::string>& w, size_t i,
                                    const std::string& usage) {
  const std::string& word = w[i];
  auto unless = [&](bool ok, const std::string& why) -> std::optional<std::string> {
    if (ok) return std::nullopt;
    return why;
  };
  switch (a) {
    case ScenarioArg::Text: return std::nullopt;
    case ScenarioArg::Path: return pathError(word);
    case ScenarioArg::Picture: return scenarioPictureError(word);
    case ScenarioArg::Row: return unless(inRange(word, 1, kRows), "no such row: " + word);
    case ScenarioArg::Column: return unless(inRange(word, 1, kCols), "no such column: " + word);
    case ScenarioArg::CursorColumn: return unless(inRange(word, 1, kCols + 1), "no such column: " + word);
    case ScenarioArg::Attribute: return unless(inRange(word, 0, 255), "no attribute byte: " + word);
    case ScenarioArg::Count: return unless(inRange(word, 0, INT_MAX), "not a number: " + word);
    case ScenarioArg::Integer: return unless(inRange(word, INT_MIN, INT_MAX), "not a number: " + word);
    case ScenarioArg::Companion:
      return unless(word == "admin" || word == "calc" || word == "mail", "companion PATH admin|calc|mail");
    case ScenarioArg::KeyName: return unless(keyByName(word).has_value(), "unknown key " + word);
    case ScenarioArg::ConfigItem: {
      size_t eq = word.find('=');
      // The name ends at the first '=', so the value may be empty or hold further '=' signs; the
      // value itself is not checked.
      if (eq == std::string::npos) return usage;
      return unless(isConfigName(word.substr(0, eq)), "no configuration item " + word.substr(0, eq));
    }
    case ScenarioArg::Letter:
      // The cast matters: isalpha is undefined for the negative values a plain char can hold.
      return unless(word.size() == 1 && std::isalpha(static_cast<unsigned char>(word[0])), usage);
    // One byte, not one glyph: a character that takes two bytes in UTF-8 is refused, while \xNN
    // passes.
    case ScenarioArg::Char: return unless(word.size() == 1, usage);
    case ScenarioArg::EntryKey: return unless(inRange(word, 1, 9999), usage);
    case ScenarioArg::Setting: return unless(word.find('=') != 0 && word.find('=') != std::string::npos, usage);
    case ScenarioArg::Date: return std::nullopt;  // with its time
    // Reads the word before this one as the date, so a shape has to put Date directly in front of
    // Time.
    case ScenarioArg::Time: return unless(scenarioClock(w[i - 1], word).has_value(), usage);
    case ScenarioArg::Seconds: return unless(scenarioWait(word).has_value(), usage);
  }
  return usage;
}

}  // namespace

std::optional<int> scenarioNumber(std::string_view w) {
  size_t i = 0;
  bool negative = false;
  if (i < w.size() && (w[i] == '-' || w[i] == '+')) negative = w[i++] == '-';
  int base = 10;
  // Needs a digit after the prefix: a bare "0x" stays decimal and then fails on the x.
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
    // Tested after each digit, so the 64-bit value cannot overflow however long the word is. The
    // limit is one above INT_MAX to let the digits of -2147483648 through; the range test after
    // the sign is applied refuses +2147483648.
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
  // The date must be used up completely. One-digit months and days pass, but a year written as 95
  // is read as the year 95 and fails the range test below.
  if (!y || p != date.size()) return std::nullopt;
  p = 0;
  std::optional<int> h = digitsAt(time, p, 2);
  if (!h || !separatorAt(time, p, ':')) return std::nullopt;
  std::optional<int> mi = digitsAt(time, p, 2);
  if (!mi || !separatorAt(time, p, ':')) return std::nullopt;
  std::optional<int> s = digitsAt(time, p, 2);
  if (!s) return std::nullopt;
  std::optional<int> hs = 0;
  // The fraction may be left out, but a point must have a digit after it. `hs` is assigned inside
  // the condition, and only once the point has been passed.
  if (p < time.size() && (!separatorAt(time, p, '.') || !(hs = digitsAt(time, p, 2)))) return std::nullopt;
  if (p != time.size()) return std::nullopt;
  // The order counts: the month is tested before daysInMonth uses it as an index.
  if (*y < 1980 || *y > 2099 || *mo < 1 || *mo > 12 || *d < 1 || *d > daysInMonth(*y, *mo) || *h > 23 || *mi > 59 ||
      *s > 59)
    return std::nullopt;
  return fromDateTime(*y, *mo, *d, *h, *mi, *s, *hs);
}

std::optional<Micros> scenarioWait(std::string_view seconds) {
  // strtod needs a terminated string, which a string_view does not promise.
  std::string text(seconds);
  if (text.empty() || !(isDigit(text[0]) || text[0] == '.')) return std::nullopt;  // no sign, inf or nan
  char* end = nullptr;
  double s = std::strtod(text.c_str(), &end);
  // `end` must be at the end of the text, so "1.5s" fails, and so does a lone "." from which
  // strtod reads nothing. A number too large for a double comes back as infinity and is refused
  // too.
  if (end != text.c_str() + text.size() || !std::isfinite(s) || s < 0 || s > kMaxWaitSeconds) return std::nullopt;
  // Rounded, not cut, so a product just under a whole number does not lose a microsecond: 1.5
  // gives 1,500,000.
  return static_cast<Micros>(std::llround(s * 1e6));
}

std::optional<ScenarioPath> scenarioPath(std::string_view dosPath) {
  DosPath d = splitDosPath(dosPath, 'C');
  if (d.drive < 'A' || d.drive > 'Z' || d.rest.size() > kMaxPathLength) return std::nullopt;
  ScenarioPath p{d.drive, {}};
  for (std::string_view c : d.names) {
    // A ".." is refused rather than resolved. A NUL can get in through the escape \x00, and a host
    // call that takes a C string would end the name there.
    if (c == ".." || c.size() > kMaxNameLength || c.find('\0') != std::string_view::npos) return std::nullopt;
    p.parts.emplace_back(c);
  }
  return p;
}

std::optional<std::string> scenarioPictureError(std::string_view path) {
  if (path.empty() || path.size() > kMaxPathLength) return "no picture file: " + std::string(path);
  if (path.front() == '/') return "a picture goes below the pictures' directory: " + std::string(path);
  size_t start = 0;
  // `<=` lets the empty piece after a trailing slash go through the loop as well; `start` then
  // becomes size + 1 and ends it. For "a/b" the pieces start at 0 and 2, and the next start, 4, is
  // past the size of 3.
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view c = path.substr(start, end - start);
    start = end + 1;
    if (c == ".." || c.size() > kMaxNameLength || c.find('\0') != std::string_view::npos)
      return "a picture goes below the pictures' directory: " + std::string(path);
  }
  // A trailing slash passes the loop, as its last piece is merely empty, but it names no file.
  if (path.back() == '/') return "no picture file: " + std::string(path);
  return std::nullopt;
}

std::optional<std::string> scenarioLineError(const std::vector<std::string>& w) {
  if (w.empty()) return "no command";
  const ScenarioShape* c = scenarioShape(w[0]);
  if (!c) return "unknown command " + w[0];
  std::string usage(c->usage);
  // Counts the command word itself. With `repeats` this is the least number of words, otherwise
  // the exact one.
  size_t n = c->args.size() + 1;
  if (c->repeats ? w.size() < n : w.size() != n) return usage.empty() ? "wrong number of words" : usage;
  // Words beyond the last argument are held against that last argument: with two arguments, word 4
  // uses args[1]. A shape that repeats therefore needs at least one argument, or the index would
  // wrap below zero.
  for (size_t i = 1; i < w.size(); ++i)
    if (std::optional<std::string> e = argError(c->args[std::min(i, c->args.size()) - 1], w, i, usage)) return e;
  return std::nullopt;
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
    // Counted before blank lines and comments are skipped, so the number matches what an editor
    // shows.
    ++number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    size_t first = line.find_first_not_of(" \t");
    // '#' opens a comment only as the first character after blanks; further on it belongs to a
    // word, as in the key name #27.
    if (first == std::string_view::npos || line[first] == '#') continue;
    std::optional<std::vector<std::string>> words = splitScenarioLine(line);
    if (!words || words->empty()) return ScenarioError{number, "an open quote or an unknown escape"};
    if (std::optional<std::string> e = scenarioLineError(*words)) return ScenarioError{number, *e};
    lines.push_back(ScenarioLine{number, std::move(*words)});
  }
  return lines;
}

}  // namespace kelvor
