// How the mail program learns who it works for and how the installation looks.
#pragma once
#include <string>

#include "companions/mail/mail_index.h"
#include "companions/mail/mail_screen.h"
#include "machine/machine.h"
#include "session/guess_limit.h"

namespace kelvor::mail {

struct MailSetting {
  MailLook look;
  std::string masterPassword;  // in clear; empty when the configuration cannot be read
};
MailSetting mailSetting(Machine& m);

// Who the text handed over proves the program works for (see identify). Any
// text but none is a password check of `guesser`'s: a refused one is logged
// and slowed, and after three in a row none is checked for a while.
Identity admitReader(Machine& m, std::string_view tail, const MailSetting& setting, const Guesser& guesser);

}  // namespace kelvor::mail
