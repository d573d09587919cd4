// The first state of an installation drive: until it has a master password
// nothing of it is open to anybody, neither a menu nor a shell nor the
// administration.
#pragma once
#include "session/kelvor.h"

namespace kelvor {

// Whether drive C is an installation drive (C:\KELVOR in the group mode, as
// `kelvor-admin init --group` makes it) whose configuration has no master
// password.
bool installationNotSetUp(const Kelvor& k);
// Shows what is missing and how the administrator sets it, waits for a key
// and ends the program with status 1.
[[noreturn]] void endNotSetUp(Kelvor& k);

}  // namespace kelvor
