/*
 * Loads colours and the master password from the configuration, and settles whom the program works
 * for. A handed-over text first needs a turn from the guess limiter, and the outcome of the check
 * is then reported back under the same user ID.
 */
#include "companions/mail/mail_start.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "companions/mail/mail_store.h"
#include "session/companion_config.h"
#include "system/services.h"

namespace kelvor::mail {

// Without a configuration the default colours stay and the master password is empty.
MailSetting mailSetting(Machine& m) {
  MailSetting s;
  if (std::optional<Config> c = companionConfig(m)) {
    s.look = MailLook{static_cast<uint8_t>(c->mainAttr), static_cast<uint8_t>(c->boxAttr),
                      static_cast<uint8_t>(c->titleAttr), static_cast<uint8_t>(c->highlightAttr),
                      static_cast<uint8_t>(c->plainAttr)};
    s.masterPassword = c->masterPassword;
  }
  return s;
}

Identity admitReader(Machine& m, std::string_view tail, const MailSetting& setting, const Guesser& guesser) {
  auto check = [&] {
    return identify(tail, setting.masterPassword,
                    [&m](std::string_view password) { return passwordOwner(m, password); });
  };
  if (tail.empty()) return check();  // no password to guess with
  // Taken before the check, so that during a lock no password is compared at all.
  GuessTurn turn = startGuess(m, guesser.uid);
  if (turn.locked)
    return Identity{{}, "Too many wrong passwords: try again in " + std::to_string(turn.secondsLeft) + " seconds."};
  Identity id = check();
  if (id.error.empty()) {
    guessRight(m, guesser.uid);
  } else {
    // Only what follows the first zero byte is reported: "ANN", 0, "pw" gives "pw"; a tail without
    // one is reported whole.
    size_t zero = tail.find('\0');
    guessWrong(m, guesser, turn, zero == std::string_view::npos ? tail : tail.substr(zero + 1));
  }
  return id;
}

}  // namespace kelvor::mail
