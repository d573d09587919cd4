// The syslog settings file is edited by hand and the quoted values of the
// syslog lines carry names from the drive: any bytes must give settings
// whose sockets are usable absolute paths (the journal's, or none), a quoted
// value that is one field of printable ASCII, ending where its closing quote
// stands, and a journal field that reads back as the one field it was.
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
  if (!s.journal.empty() && (s.journal.front() != '/' || s.journal.size() >= 108)) std::abort();
  for (char c : s.journal)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) std::abort();

  // The binary form holds any value: the name, its length, the value, a newline.
  std::string d = kelvor::journalDatagram({{"KELVOR_X", std::string(in)}});
  bool binary = in.find('\n') != std::string_view::npos;
  std::string want = binary ? std::string("KELVOR_X\n") : std::string("KELVOR_X=") + std::string(in) + "\n";
  if (binary) {
    for (int i = 0; i < 8; ++i) want += static_cast<char>((uint64_t{in.size()} >> (8 * i)) & 0xFF);
    want += std::string(in) + "\n";
  }
  if (d != want) std::abort();

  std::string q = kelvor::quotedValue(in);
  if (q.size() < 2 || q.front() != '"' || q.back() != '"') std::abort();
  for (size_t i = 1; i + 1 < q.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(q[i]);
    if (c < 0x20 || c >= 0x7f || c == '"') std::abort();
    if (c == '\\' && ++i + 1 >= q.size()) std::abort();  // the escaped character, never the closing quote
  }
  return 0;
}
