// The due tests read dates from DATES.LOG, a file anyone with access to the
// drive can edit: any texts at all must give an answer, never a fault.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "housekeeping/log_purge.h"
#include "housekeeping/recurring_event.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  size_t a = in.find('\n');
  std::string_view last = in.substr(0, a);
  std::string_view today = a == std::string_view::npos ? std::string_view{} : in.substr(a + 1);
  for (std::string_view frequency : {"Daily", "Weekly", "Monthly", "daily"})
    (void)kelvor::eventDue(frequency, last, today);
  (void)kelvor::purgeDue(last, today);
  return 0;
}
