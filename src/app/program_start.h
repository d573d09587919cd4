// What every program of the installation does first on the real terminal.
#pragma once
#include <map>
#include <string>

namespace kelvor {

// The process environment as a map (the machine hands it to child programs).
std::map<std::string, std::string> processEnvironment();

// The text Kelvor hands a companion program after its control bytes, read
// from the descriptor named by KELVOR_TAIL_FD. The descriptor is closed and
// the variable removed, so nothing the program starts inherits either.
// Without the variable the tail is empty.
std::string takeCompanionTail();

}  // namespace kelvor
