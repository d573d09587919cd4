// kelvor: the shell on the real terminal. It takes no arguments; drives come
// from the environment (KELVOR_DRIVE_C and the like).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>

#include "app/run.h"
#include "machine/host/host_backend.h"
#include "machine/host/screen_text.h"
#include "machine/machine.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// After a fatal end that DOS words for a missing path or file: which part of
// the Kelvor home on drive C the host lacks, and how to make one. Empty when
// the home is whole (the fatal end concerned something else).
std::string missingHomeHint(const kelvor::Drives& d) {
  const fs::path root = d.roots['C' - 'A'].value_or(fs::path());
  const std::string how = "Make a Kelvor drive there with 'kelvor-admin init " + root.string() +
                          "', point KELVOR_DRIVE_C at one, or try the demo set-up: scripts/demo.sh.";
  const char* set = std::getenv("KELVOR_DRIVE_C");
  const std::string drive = "drive C is " + root.string() +
                            (set && *set ? " (KELVOR_DRIVE_C)" : " (the default: KELVOR_DRIVE_C is not set)");
  std::error_code ec;
  if (!fs::is_directory(root, ec)) return "kelvor: " + drive + ", which is not a directory. " + how;
  kelvor::Resolved home = kelvor::resolveDos(d, "C:\\KELVOR");
  if (!home.exists || !fs::is_directory(home.host, ec))
    return "kelvor: " + drive + ", which has no directory KELVOR, the Kelvor home. " + how;
  kelvor::Resolved dates = kelvor::resolveDos(d, "C:\\KELVOR\\DATES.LOG");
  if (!dates.exists || !fs::is_regular_file(dates.host, ec))
    return "kelvor: " + (home.host / "DATES.LOG").string() +
           " is missing (two lines, the dates of the last event and the last purge, MM-DD-YYYY). " + how;
  return "";
}

bool missingFileOrPath(const std::string& message) {
  return message == "Path not found" || message == "File not found";
}

}  // namespace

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
    // The programs Kelvor starts run in other directories and find the
    // drives through these variables: a relative or defaulted drive C must
    // reach them as the directory Kelvor uses.
    for (char l = 'A'; l <= 'Z'; ++l) {
      std::optional<fs::path>& root = m.drives.roots[l - 'A'];
      if (!root) continue;
      std::error_code ec;
      fs::path absolute = fs::absolute(*root, ec);
      if (!ec) root = absolute;
      m.env[std::string("KELVOR_DRIVE_") + l] = root->string();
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
    if (missingFileOrPath(result.message)) {
      std::string hint = missingHomeHint(m.drives);
      if (!hint.empty()) std::fprintf(stderr, "%s\n", hint.c_str());
    }
    return result.exitCode;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kelvor: %s\n", e.what());
    return 1;
  }
}
