// The password screen of the modes with login, with its lockout alarm.
#pragma once
#include "session/kelvor.h"

namespace kelvor {

// Leaves to the session start once a password is accepted; a missing user
// file ends the program after the error box.
Flow runLogin(Kelvor& k);
// The rising alarm over a flashing screen, then 30 dark seconds.
void alarmAndLock(Kelvor& k);
// A login has been accepted and its session has not ended yet.
bool sessionOpen(const Kelvor& k);

}  // namespace kelvor
