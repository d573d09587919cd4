// The configuration a companion program draws itself with: KELVOR.CNF as
// Kelvor reads it, when there is one it can read. Without it the companion
// keeps its own colours.
#pragma once
#include <optional>

#include "machine/machine.h"
#include "session/kelvor.h"

namespace kelvor {

std::optional<Config> companionConfig(Machine& m);

}  // namespace kelvor
