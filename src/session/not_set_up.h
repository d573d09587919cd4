// The first state of an installation drive: until it has a master password
// nothing of it is open to anybody, neither a menu nor a shell nor the
// administration.
#pragma once
#include "session/kelvor.h"

namespace kelvor {

// After each readConfig of Kelvor's own (the start, a logoff, the return of
// the administration program or the calculator): when drive C is an
// installation drive (C:\KELVOR in the group mode, as `kelvor-admin init
// --group` makes it) whose configuration has no master password, shows what
// is missing and how the administrator sets it, waits for a key and ends
// the program with status 1. A master password taken away during a session
// closes the installation the same way.
void endUnlessSetUp(Kelvor& k);

}  // namespace kelvor
