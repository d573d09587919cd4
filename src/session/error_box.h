// The error box with its code, and the wait for any key.
#pragma once
#include <string_view>
#include "session/kelvor.h"

namespace kelvor {

// `why`, when given, says in words what the code stands for, on a line of
// its own in a box as wide as it needs.
void showError(Kelvor& k, std::string_view why = {});
// Waits for a key and keeps it in lastKey: letters in capitals, an extended
// key as a zero character followed by its scan code.
void waitAnyKey(Kelvor& k);
// The key as lastKey holds it.
std::string keyText(KeyCode key);

}  // namespace kelvor
