// How the mail program learns who it works for and how the installation looks.
#pragma once
#include <string>

#include "companions/mail/mail_screen.h"
#include "machine/machine.h"

namespace kelvor {

struct MailSetting {
  MailLook look;
  std::string masterPassword;  // in clear; empty when the configuration cannot be read
};
MailSetting mailSetting(Machine& m);

}  // namespace kelvor
