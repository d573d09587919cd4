#include "companions/mail/mail_start.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "session/config.h"
#include "system/services.h"

namespace kelvor {

std::string takeTail() {
  const char* var = std::getenv("KELVOR_TAIL_FD");
  if (!var) return "";
  char* end = nullptr;
  long fd = std::strtol(var, &end, 10);
  ::unsetenv("KELVOR_TAIL_FD");
  std::string tail;
  if (end == var || *end != '\0' || fd < 0 || fd > 1023) return tail;
  char buf[256];
  // A name or a password: a few dozen bytes. More than this is not from Kelvor.
  while (tail.size() < 4096) {
    ssize_t n = ::read(static_cast<int>(fd), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    tail.append(buf, static_cast<size_t>(n));
  }
  ::close(static_cast<int>(fd));
  return tail;
}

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
