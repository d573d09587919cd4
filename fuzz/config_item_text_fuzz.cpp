// Any text the configuration writer agrees to store reads back the same
// through the item reader; the user-file check takes any bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "session/config_items.h"
#include "session/config_writer.h"
#include "session/user_records.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  if (std::optional<std::string> item = kelvor::configItemText(text)) {
    std::string file = *item + "\r\n";
    kelvor::ItemReader reader(file);
    std::optional<std::string> back = reader.next();
    if (!back || *back != text) std::abort();
  }
  std::string problem = kelvor::userFileProblem(text);
  if (problem.empty() && size >= 44) (void)kelvor::parseUserRecord(std::string_view(text).substr(0, 44), 7);
  return 0;
}
