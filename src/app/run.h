// Runs the whole of Kelvor on a machine, host or simulated.
#pragma once
#include <string>
#include "machine/machine.h"

namespace kelvor {

struct RunResult {
  int exitCode = 0;
  std::string message;  // the platform's message on a fatal end, shown on the way out
};

RunResult runKelvor(Machine& m);

}  // namespace kelvor
