// Start-up, the configuration file and the flow entries.
#pragma once
#include "session/kelvor.h"

namespace kelvor {

// The characters the program-parameter field accepts.
std::string buildParameterChars();
void readConfig(Kelvor& k);
Flow startUp(Kelvor& k);
Flow sessionGate(Kelvor& k);
Flow sessionStart(Kelvor& k);
Flow mainScreenAndMenu(Kelvor& k);
// Runs the flow from start-up to the end of the program.
void runFlow(Kelvor& k);

}  // namespace kelvor
