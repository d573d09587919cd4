// F7's box of facts about the machine.
#pragma once
#include "session/kelvor.h"

namespace kelvor {

// True when F9 closed the box: the administrator menu follows, over the box.
bool showSystemInfo(Kelvor& k);

}  // namespace kelvor
