// The mail sign of the main screen and F6's mail program.
#pragma once
#include <string_view>
#include "session/kelvor.h"
#include "session/record_layouts.h"

namespace kelvor {

// Whether a record of the mail index is mail for the user: its recipient
// starts with the whole user name (letter case kept), or is "All Users".
bool mailForUser(std::string_view record, std::string_view userName);
// Draws the blinking sign and the envelope when the mail index holds mail
// for the session's user; a missing index is made empty.
void checkMail(Kelvor& k);
void runMail(Kelvor& k);

}  // namespace kelvor
