/*
 * Appends JSON objects field by field to a string the caller owns, with code page 437 text turned
 * into plain ASCII.
 */
#include "companions/admin/json_text.h"

#include <cstdint>
#include <cstdio>

#include "machine/cp437.h"

namespace kelvor::admin {

void appendJsonString(std::string& out, std::string_view text) {
  out += '"';
  for (char c : text) {
    uint8_t b = static_cast<uint8_t>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (b >= 0x20 && b < 0x7f) {
      out += c;
    } else {
      // Room for the backslash, the u, four hex digits and the closing zero.
      char hex[7];
      std::snprintf(hex, sizeof hex, "\\u%04x", static_cast<unsigned>(cp437ToUnicode(b)));
      out += hex;
    }
  }
  out += '"';
}

namespace {

void appendKey(JsonObject& o, std::string_view key) {
  if (!o.first) o.out += ',';
  o.first = false;
  appendJsonString(o.out, key);
  o.out += ':';
}

}  // namespace

JsonObject& JsonObject::text(std::string_view key, std::string_view value) {
  appendKey(*this, key);
  appendJsonString(out, value);
  return *this;
}

// The word goes out without quotes or checks, so the caller must pass a valid JSON number.
JsonObject& JsonObject::number(std::string_view key, std::string_view word) {
  appendKey(*this, key);
  out += word;
  return *this;
}

}  // namespace kelvor::admin
