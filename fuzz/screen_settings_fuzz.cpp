// /etc/kelvor/screen is edited by hand: any bytes give a setting and one
// problem for each line not taken, and the environment's word over them
// decides alone when it is one of its two.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "machine/screen_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  kelvor::ScreenSettings s = kelvor::parseScreenSettings(in);
  size_t lines = 1;
  for (char c : in) lines += c == '\n';
  if (s.problems.size() > lines) std::abort();
  for (const std::string& p : s.problems)
    if (p.compare(0, 5, "line ") != 0) std::abort();
  for (const char* word : {"follow", "off"}) {
    kelvor::ScreenSettings e = kelvor::screenSettings({{"KELVOR_CURSOR", word}}, s);
    if (e.cursorFollows != (std::string_view(word) == "follow") || e.problems.size() != s.problems.size()) std::abort();
  }
  return 0;
}
