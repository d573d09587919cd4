// The administrator menu: the administration program, then back to the
// main screen, a DOS shell, the exit to DOS, or the administration program again.
#pragma once
#include <optional>
#include "session/kelvor.h"

namespace kelvor {

Flow runAdminMenu(Kelvor& k);
// Leaves the program for DOS: Flow::End, or nothing when the master password
// it asked for was refused.
std::optional<Flow> exitToDos(Kelvor& k);

}  // namespace kelvor
