#include "session/login.h"

namespace kelvor {

// Stand-in until the login is built: the session starts without a password.
Flow runLogin(Kelvor&) { return Flow::SessionStart; }

}  // namespace kelvor
