// How the mail program learns who it works for and how the installation looks.
#pragma once
#include <string>

#include "companions/mail/mail_screen.h"
#include "machine/machine.h"

namespace kelvor {

// The text Kelvor writes on the descriptor named by KELVOR_TAIL_FD, read to
// its end; the descriptor is closed and the variable removed so that
// nothing the program starts inherits either. Empty without the variable.
std::string takeTail();

struct MailSetting {
  MailLook look;
  std::string masterPassword;  // in clear; empty when the configuration cannot be read
};
MailSetting mailSetting(Machine& m);

}  // namespace kelvor
