// The DOS shell of F3 and of the administrator menu, and the master password box.
#pragma once
#include <optional>
#include "session/kelvor.h"

namespace kelvor {

// Asks for the master password in a small box; true when it matches.
bool askMasterPassword(Kelvor& k);
// Runs the interactive command interpreter with row 25 kept for the
// reminder. From the main screen it goes on at the main screen; from the
// administrator menu nothing comes back when that menu goes on, and the
// main screen follows a refused password.
std::optional<Flow> runDosShell(Kelvor& k, bool fromAdminMenu);

}  // namespace kelvor
