// The syslog settings file is edited by hand and the quoted values of the
// syslog lines carry names from the drive: any bytes must give settings
// whose socket is a usable absolute path, and a quoted value that is one
// field of printable ASCII, ending where its closing quote stands.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "system/syslog_sink.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  kelvor::SyslogSettings s = kelvor::parseSyslogSettings(in);
  if (s.socket.empty() || s.socket.front() != '/' || s.socket.size() >= 108) std::abort();
  for (char c : s.socket)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) std::abort();
  if (s.send && !((s.facility >= 16 && s.facility <= 23) || s.facility == 1)) std::abort();

  std::string q = kelvor::quotedValue(in);
  if (q.size() < 2 || q.front() != '"' || q.back() != '"') std::abort();
  for (size_t i = 1; i + 1 < q.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(q[i]);
    if (c < 0x20 || c >= 0x7f || c == '"') std::abort();
    if (c == '\\' && ++i + 1 >= q.size()) std::abort();  // the escaped character, never the closing quote
  }
  return 0;
}
