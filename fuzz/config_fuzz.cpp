// KELVOR.CNF is written by the administration program but lies on a drive
// that others may edit: any bytes must read as items without a fault, each
// item cut to its longest, the reader always moving on.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "session/config_items.h"
#include "session/password.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  kelvor::ItemReader reader(in);
  size_t items = 0;
  while (std::optional<std::string> item = reader.next()) {
    if (item->size() > kelvor::kMaxItemLength) std::abort();
    // Every item is read as a number, and the master password's item unscrambled.
    int16_t n = kelvor::itemInteger(*item);
    (void)n;
    if (kelvor::unscramblePassword(*item, 1 + static_cast<int>(items % 31)).size() != item->size()) std::abort();
    // Each item uses at least one byte of the file, or ends it.
    if (++items > size + 1) std::abort();
  }
  return 0;
}
