// kelvor: the shell on the real terminal. It takes no arguments; drives come
// from the environment (KELVOR_DRIVE_C and the like).
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <string>

#include "app/run.h"
#include "machine/host/host_backend.h"
#include "machine/host/screen_text.h"
#include "machine/machine.h"

extern char** environ;

int main() {
  if (!kelvor::stdinIsTerminal()) {
    std::fputs("kelvor: needs a terminal\n", stderr);
    return 1;
  }
  try {
    kelvor::HostBackend backend;
    kelvor::Machine m(backend);
    m.drives.mapFromEnvironment();
    for (char** e = environ; *e; ++e) {
      std::string entry = *e;
      size_t eq = entry.find('=');
      if (eq != std::string::npos && eq > 0) m.env[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    kelvor::RunResult result;
    try {
      result = kelvor::runKelvor(m);
    } catch (const kelvor::ProgramExit& e) {
      result = kelvor::RunResult{e.code, e.message};
    } catch (const kelvor::Terminated& t) {
      result = kelvor::RunResult{128 + t.signal, ""};
    }
    backend.restore();
    // Killed, or the terminal went away: nobody is there to read the screen.
    if (!m.pendingSignal) std::fputs(kelvor::screenText(m.video, kelvor::localeIsUtf8()).c_str(), stdout);
    std::fflush(stdout);
    if (!result.message.empty()) std::fprintf(stderr, "%s\n", result.message.c_str());
    return result.exitCode;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kelvor: %s\n", e.what());
    return 1;
  }
}
