// Start-up and the configuration file; the flow that follows is session/flow.h.
#pragma once
#include "session/kelvor.h"

namespace kelvor {

// The characters the program-parameter field accepts.
std::string buildParameterChars();
void readConfig(Kelvor& k);
Flow startUp(Kelvor& k);

}  // namespace kelvor
