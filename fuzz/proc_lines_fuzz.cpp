// A process names itself (its command in /proc/PID/stat may hold blanks,
// brackets and ")"), and the lines of /proc are read to find what runs below
// Kelvor: any text must give pids or a refusal, never a fault.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "system/descendants.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  for (pid_t p : kelvor::parseChildren(in))
    if (p <= 0) __builtin_trap();
  (void)kelvor::parentInStat(in);
  return 0;
}
