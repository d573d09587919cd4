// The help box of the main screen.
#pragma once
#include "session/kelvor.h"

namespace kelvor {

Flow showHelp(Kelvor& k);

}  // namespace kelvor
