// The main screen with its clock, greeting and hot keys.
#pragma once
#include <optional>
#include "session/flow.h"

namespace kelvor {

// In the modes with login, an idle user is logged off when the minute digit
// of the time of day has moved on this far since the screen was drawn.
constexpr int kMainScreenIdleMinutes = 3;

// Draws the screen and runs its key loop. Nothing comes back when an
// ordinary key was pressed (the menu follows); otherwise the flow to go on with.
std::optional<Flow> showMainScreen(Kelvor& k, Tools& tools);
// F10: the gate again after a logoff, or the end of the program in the modes without login.
Flow quitOrLogoff(Kelvor& k, Tools& tools);
// The administrator's logoff (LoggedOff): the message shown, the session
// recorded as an automatic logoff is, and the gate.
Flow logoffByAdministrator(Kelvor& k, Tools& tools);
// The first word of the user's name, as the greeting shows it.
std::string firstNameOf(std::string_view userName);
std::string greetingFor(int hour);
// The units digit of the minute `ahead` minutes from now.
int minuteDigitAhead(Machine& m, int ahead);
bool masterSession(const Kelvor& k);

}  // namespace kelvor
