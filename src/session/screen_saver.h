// The screen saver of an idle password screen: a two-line message that
// moves down the dark screen until a key is pressed.
#pragma once
#include "session/kelvor.h"

namespace kelvor {

// Returns after a key, which is dropped; the caller draws its screen anew.
void runScreenSaver(Kelvor& k);

}  // namespace kelvor
