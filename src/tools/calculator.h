// F5's calculator, a companion program.
#pragma once
#include "session/kelvor.h"

namespace kelvor {

void runCalculator(Kelvor& k);

}  // namespace kelvor
