// The administrator menu: the administration program, then back to the
// main screen, a DOS shell, the exit to DOS, or the administration program again.
#pragma once
#include "session/kelvor.h"

namespace kelvor {

Flow runAdminMenu(Kelvor& k);
// Ends the program for DOS; returns only when the master password it asked for was refused.
void exitToDos(Kelvor& k);

}  // namespace kelvor
