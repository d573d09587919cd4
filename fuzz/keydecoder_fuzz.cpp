// The bytes a terminal sends: whatever they are, each decoded key is a
// PC key code (a character 0-255 or minus a scan code), and the keys do not
// depend on how the bytes were cut into reads. A cursor position report
// after them adds no key, unless it looks like xterm's modified F3.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "machine/host/keydecoder.h"

namespace {
std::vector<kelvor::KeyCode> decode(kelvor::KeyDecoder::Options o, std::string_view bytes, size_t cut) {
  kelvor::KeyDecoder d(o);
  std::vector<kelvor::KeyCode> keys;
  d.feed(bytes.substr(0, cut), keys);
  d.feed(bytes.substr(cut), keys);
  d.flush(keys);
  if (d.pending()) std::abort();
  return keys;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  kelvor::KeyDecoder::Options o;
  o.erase = (data[0] & 1) ? 8 : 127;
  o.utf8 = (data[0] & 2) == 0;
  std::string_view bytes(reinterpret_cast<const char*>(data + 2), size - 2);
  size_t cut = bytes.empty() ? 0 : data[1] % (bytes.size() + 1);
  std::vector<kelvor::KeyCode> whole = decode(o, bytes, bytes.size());
  for (kelvor::KeyCode k : whole)
    if (k < -255 || k > 255) std::abort();
  if (decode(o, bytes, cut) != whole) std::abort();
  // The same bytes with "CSI row;col n" (no key) after them.
  std::string report = std::string(bytes) + "\x1b[" + std::to_string(data[0] >> 2) + ";" + std::to_string(data[1]);
  bool f3 = data[0] >> 2 == 1 && data[1] >= 2 && data[1] <= 16;
  if (!f3 && decode(o, report + "R", report.size() + 1) != decode(o, report + "n", report.size() + 1)) std::abort();
  return 0;
}
