// JSON text of the drive's records: one object a line, its strings from
// code page 437 bytes.
#pragma once
#include <string>
#include <string_view>

namespace kelvor::admin {

// A JSON string of code page 437 text: printable ASCII as it is ('"' and '\'
// escaped), every other byte as the \u escape of the glyph it shows.
void appendJsonString(std::string& out, std::string_view text);

// One object, built field by field on `out`: {"key":value,...}.
struct JsonObject {
  explicit JsonObject(std::string& o) : out(o) { out += '{'; }
  JsonObject& text(std::string_view key, std::string_view value);
  JsonObject& number(std::string_view key, std::string_view word);  // written as it is
  void end() { out += '}'; }
  std::string& out;
  bool first = true;
};

}  // namespace kelvor::admin
