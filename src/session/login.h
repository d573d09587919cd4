// The password screen of the modes with login.
#pragma once
#include "session/kelvor.h"

namespace kelvor {

Flow runLogin(Kelvor& k);

}  // namespace kelvor
