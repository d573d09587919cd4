// kelvor-mail: mail between the users of one installation (F6 in Kelvor).
// Kelvor hands it the user's name and password (separated by byte 0), or
// the master password of an administrator's session, on the descriptor
// KELVOR_TAIL_FD. Installed set-group-ID, it opens no mail before the
// password proves the name; a refused one counts against the caller's user ID.
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <optional>
#include <string>

#include "companions/mail/mail_start.h"
#include "machine/host/host_backend.h"
#include "machine/machine.h"
#include "session/login_attempts.h"
#include "system/files.h"
#include "system/program_start.h"
#include "system/syslog_sink.h"

namespace {

const char* const kHelp =
    "Usage: kelvor-mail\n"
    "       kelvor-mail --help | --version\n"
    "\n"
    "Mail between the users of one Kelvor installation. Kelvor starts it with F6,\n"
    "as C:\\KELVOR\\MAIL.EXE, and hands it the user's name and password on the\n"
    "descriptor named by KELVOR_TAIL_FD; started by hand it has no user and\n"
    "refuses. See kelvor-mail(1).\n";

}  // namespace

int main(int argc, char** argv) {
  const char* first = argc == 2 ? argv[1] : nullptr;
  if (std::optional<int> answered = kelvor::helpOrVersion("kelvor-mail", KELVOR_VERSION, kHelp, first))
    return *answered;
  std::string tail = kelvor::takeCompanionTail();
  const kelvor::DriveStart start = kelvor::terminalDrives("kelvor-mail");
  if (!start.refusal.empty()) return 1;
  int code = 0;
  try {
    kelvor::HostBackend backend;
    kelvor::Machine m(backend);
    kelvor::startCompanion(m, start);
    std::string message;
    try {
      kelvor::mail::MailSetting setting = kelvor::mail::mailSetting(m);
      kelvor::Guesser guesser;
      guesser.uid = ::getuid();
      guesser.terminal = kelvor::loginTerminal(m);
      guesser.syslog = kelvor::programSyslog(start.settingsDir);
      guesser.pause = kelvor::refusalPause(m.env, kelvor::groupBorrowed());
      kelvor::mail::Identity id = kelvor::mail::admitReader(m, tail, setting, guesser);
      if (id.error.empty()) {
        kelvor::mail::runMailScreen(m, id.reader, setting.look);
      } else {
        kelvor::mail::showRefusal(m, id.error, setting.look);
        code = 1;
      }
    } catch (const kelvor::ProgramExit& e) {
      code = e.code;
      message = e.message;
    } catch (const kelvor::Terminated& t) {
      code = 128 + t.signal;
    }
    backend.restore();
    if (!message.empty()) std::fprintf(stderr, "kelvor-mail: %s\n", message.c_str());
    return code;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kelvor-mail: %s\n", e.what());
    return 1;
  }
}
