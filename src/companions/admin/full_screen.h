// The full-screen administration program that Kelvor starts from its
// administrator menu: configuration, users, the menu of programs, the logs,
// the sessions running.
#pragma once
#include <string_view>
#include "companions/admin/ui.h"
#include "session/guess_limit.h"

namespace kelvor::admin {

// Runs it on the machine's drive C; `tail` is the password Kelvor handed
// over. Anything but the master password asks for it, and without it the
// program refuses; with `masterPasswordNeeded` (a set-group-ID run for a user
// outside the group) an installation without a master password refuses too.
// Each start is one check of `guesser`'s: one that does not open is a
// refusal, and after three in a row the program refuses for a while without
// asking. Answers the exit status.
int runFullScreen(Machine& m, std::string_view tail, bool masterPasswordNeeded = false, const Guesser& guesser = {});

void editConfiguration(Ui& ui);
void editUsers(Ui& ui);
void editMenu(Ui& ui);
void viewLogs(Ui& ui);
// The Kelvors running on the drive: each one's screen watched, or its session ended.
void viewSessions(Ui& ui);

}  // namespace kelvor::admin
