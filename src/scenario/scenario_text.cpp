/*
 * Translates between the spellings of a scenario file and the bytes the simulated machine works
 * with: lines into words, UTF-8 into code page 437 and back, key names into codes, configuration
 * items into file text. No call depends on an earlier one; the table of key names is built on
 * first use and only read afterwards. defaultConfigItems fixes both the names and their order, and
 * configFileText writes values without names, so a value is known by its line alone.
 */
#include "scenario/scenario_text.h"

#include "machine/cp437.h"
#include "session/password.h"

namespace kelvor {

// Nothing is returned for an unclosed quote or a bad escape. Quotes and escapes count only in a
// word that begins with a quote, so C:\DATA needs no doubled backslash. A closing quote ends the
// word even with no blank after it: "a"b gives two words, a and b.
std::optional<std::vector<std::string>> splitScenarioLine(std::string_view line) {
  std::vector<std::string> words;
  size_t i = 0;
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  while (i < line.size()) {
    if (line[i] == ' ' || line[i] == '\t') {
      ++i;
      continue;
    }
    std::string w;
    if (line[i] == '"') {
      ++i;
      bool closed = false;
      while (i < line.size()) {
        char c = line[i++];
        if (c == '"') {
          closed = true;
          break;
        }
        if (c != '\\') {
          w += c;
          continue;
        }
        // A backslash as the last character of the line has nothing to escape.
        if (i >= line.size()) return std::nullopt;
        char e = line[i++];
        switch (e) {
          case 'r': w += '\r'; break;
          case 'n': w += '\n'; break;
          case 't': w += '\t'; break;
          case 'e': w += '\x1b'; break;
          case '"': w += '"'; break;
          case '\\': w += '\\'; break;
          case 'x': {
            // Takes exactly two hex digits, with the length tested before either is read. \x1B
            // gives 1 * 16 + 11 = 27, and in \x41B the B is ordinary text.
            if (i + 2 > line.size() || hex(line[i]) < 0 || hex(line[i + 1]) < 0) return std::nullopt;
            w += static_cast<char>(hex(line[i]) * 16 + hex(line[i + 1]));
            i += 2;
            break;
          }
          default: return std::nullopt;
        }
      }
      if (!closed) return std::nullopt;
    } else {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t') w += line[i++];
    }
    // Pushed even when empty, so "" can stand for an empty argument.
    words.push_back(w);
  }
  return words;
}

std::string toCp437(std::string_view utf8) {
  std::string out;
  size_t i = 0;
  while (i < utf8.size()) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    // Kept because decoding moves `i`, and the fallback below has to restart from this byte.
    size_t start = i;
    char32_t cp = decodeUtf8(utf8, i);
    // U+FFFD is taken as a failed decoding. It shares the fallback with characters that code page
    // 437 lacks: one byte is copied and the scan resumes at the next. A UTF-8 é, two bytes long,
    // becomes the single byte 0x82.
    int code = cp == 0xFFFD ? -1 : unicodeToCp437(cp);
    if (code < 0) {
      // Not UTF-8 (a \xNN escape): the byte is the code itself.
      out += utf8[start];
      i = start + 1;
    } else {
      out += static_cast<char>(code);
    }
  }
  return out;
}

std::string screenToUtf8(std::string_view cp437) {
  std::string out;
  // Without the cast, codes from 0x80 up would be negative where char is signed.
  for (char c : cp437) appendUtf8(out, cp437ToUnicode(static_cast<uint8_t>(c)));
  return out;
}

std::optional<KeyCode> keyByName(std::string_view name) {
  // Filled once by the lambda, on the first call. std::less<> allows a lookup by string_view
  // without building a string. Names must match exactly, including case.
  static const std::map<std::string, KeyCode, std::less<>> kNames = [] {
    std::map<std::string, KeyCode, std::less<>> k = {{"Enter", key::Enter},
                                                     {"Esc", key::Esc},
                                                     {"Tab", key::Tab},
                                                     {"Shift-Tab", key::ShiftTab},
                                                     {"Backspace", key::Backspace},
                                                     {"Up", key::Up},
                                                     {"Down", key::Down},
                                                     {"Left", key::Left},
                                                     {"Right", key::Right},
                                                     {"Home", key::Home},
                                                     {"End", key::End},
                                                     {"PgUp", key::PgUp},
                                                     {"PgDn", key::PgDn},
                                                     {"Insert", key::Insert},
                                                     {"Delete", key::Delete},
                                                     {"Ctrl-Home", key::CtrlHome},
                                                     {"Ctrl-End", key::CtrlEnd},
                                                     {"Ctrl-Enter", key::CtrlEnter},
                                                     {"Ctrl-Backspace", key::CtrlBackspace},
                                                     {"Space", key::Space}};
    for (int n = 1; n <= 10; ++n) {
      k["F" + std::to_string(n)] = key::f(n);
      k["Shift-F" + std::to_string(n)] = key::shiftF(n);
      k["Ctrl-F" + std::to_string(n)] = key::ctrlF(n);
      k["Alt-F" + std::to_string(n)] = key::altF(n);
    }
    return k;
  }();
  if (auto it = kNames.find(name); it != kNames.end()) return it->second;
  // '#' and a decimal number give a key code directly: #27 is code 27. A lone '#' is too short and
  // fails.
  if (name.size() >= 2 && name[0] == '#') {
    int v = 0;
    for (char c : name.substr(1)) {
      if (c < '0' || c > '9') return std::nullopt;
      v = v * 10 + (c - '0');
      // Tested after each digit, so a long number is refused before it can overflow.
      if (v > 255) return std::nullopt;
    }
    return static_cast<KeyCode>(v);
  }
  return std::nullopt;
}

// The order is part of the file format, and the names are also what the parser accepts in a
// configuration item. Inserting or moving an entry shifts the line of those after it.
std::vector<std::pair<std::string, std::string>> defaultConfigItems() {
  return {{"securityMode", "0"},
          {"dosShellLevel", "0"},
          {"reservedText1", ""},
          {"mainForeground", "15"},
          {"mainBackground", "1"},
          {"boxForeground", "14"},
          {"boxBackground", "1"},
          {"titleForeground", "15"},
          {"titleBackground", "4"},
          {"highlightForeground", "0"},
          {"highlightBackground", "7"},
          {"helpForeground", "15"},
          {"helpBackground", "3"},
          {"masterPassword", ""},
          {"eventCommand", "NONE"},
          {"eventFrequency", "Daily"},
          {"purgeSwitch", "N"},
          {"logUnhp", "N"},
          {"logPnh", "N"},
          {"logPnhu", "N"},
          {"mailEnabled", "N"},
          {"organisationTitle", ""},
          {"reservedText2", ""}};
}

std::string configFileText(const std::vector<std::pair<std::string, std::string>>& items, int step) {
  std::string out;
  for (const auto& [name, value] : items) {
    // Scrambled before the test for quotes, which has to look at the text that is really written.
    std::string v = name == "masterPassword" ? scramblePassword(value, step) : value;
    // A comma or a leading blank calls for quotes: A,B is written as "A,B". An empty value still
    // gets its own line, so the values after it keep their places.
    bool quote = v.find(',') != std::string::npos || (!v.empty() && v[0] == ' ');
    out += (quote ? "\"" + v + "\"" : v) + "\r\n";
  }
  return out;
}

}  // namespace kelvor
