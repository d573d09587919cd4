// The error box with its code, and the wait for any key.
#pragma once
#include "session/kelvor.h"

namespace kelvor {

void showError(Kelvor& k);
// Waits for a key and keeps it in lastKey: letters in capitals, an extended
// key as a zero character followed by its scan code.
void waitAnyKey(Kelvor& k);
// The key as lastKey holds it.
std::string keyText(KeyCode key);

}  // namespace kelvor
