// The drive settings file is edited by hand: any bytes at all must give
// settings and a list of the lines not taken, never a fault. A drive taken is
// always an absolute path without control characters.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "machine/drive_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  kelvor::DriveSettings s = kelvor::parseDriveSettings(in);
  for (const auto& root : s.roots) {
    if (!root) continue;
    const std::string& p = root->native();
    if (p.empty() || p.front() != '/') std::abort();
    for (char c : p)
      if (static_cast<unsigned char>(c) < 0x20) std::abort();
  }
  return 0;
}
