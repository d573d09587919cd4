#include "companions/mail/mail_start.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "session/config.h"
#include "system/services.h"

namespace kelvor {

MailSetting mailSetting(Machine& m) {
  MailSetting s;
  Kelvor k(m);
  try {
    if (fileExists(m, "C:\\KELVOR\\KELVOR.CNF") != 0) return s;
    readConfig(k);
  } catch (const ProgramExit&) {
    return s;
  }
  const Config& c = k.config;
  s.look = MailLook{static_cast<uint8_t>(c.mainAttr), static_cast<uint8_t>(c.boxAttr),
                    static_cast<uint8_t>(c.titleAttr), static_cast<uint8_t>(c.highlightAttr),
                    static_cast<uint8_t>(c.plainAttr)};
  s.masterPassword = c.masterPassword;
  return s;
}

}  // namespace kelvor
