// PC key codes typed for a child, encoded as a terminal sends them. The bytes
// come out of the terminal's output callback, in the child's keypad modes.
#pragma once
#include <vterm.h>
#include "machine/keys.h"

namespace kelvor {

void sendKey(VTerm* vt, KeyCode k);

}  // namespace kelvor
