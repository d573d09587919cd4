// The scenario reader on any bytes: split and check every line, run nothing.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <variant>

#include "scenario/scenario_parse.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto parsed = kelvor::parseScenario(text);
  if (auto* lines = std::get_if<std::vector<kelvor::ScenarioLine>>(&parsed)) {
    // Every word also through the value readers the runner uses.
    for (const kelvor::ScenarioLine& l : *lines) {
      for (const std::string& w : l.words) {
        (void)kelvor::scenarioNumber(w);
        (void)kelvor::scenarioWait(w);
        (void)kelvor::scenarioPath(w);
        (void)kelvor::scenarioPictureError(w);
      }
      if (l.words.size() >= 3) (void)kelvor::scenarioClock(l.words[1], l.words[2]);
    }
  }
  return 0;
}
