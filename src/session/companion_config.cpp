#include "session/companion_config.h"

#include "session/config.h"
#include "system/services.h"

namespace kelvor {

std::optional<Config> companionConfig(Machine& m) {
  Kelvor k(m);
  try {
    if (fileExists(m, "C:\\KELVOR\\KELVOR.CNF") != 0) return std::nullopt;
    readConfig(k);
  } catch (const ProgramExit&) {
    return std::nullopt;
  }
  return k.config;
}

}  // namespace kelvor
