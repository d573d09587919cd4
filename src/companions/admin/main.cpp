// kelvor-admin: the administration program. Started by Kelvor with the
// control byte 0x01 as its only argument (the password on the pipe named by
// KELVOR_TAIL_FD) it is the full-screen program; otherwise it runs the
// command given on its command line.
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "companions/admin/commands.h"
#include "companions/admin/full_screen.h"
#include "machine/host/host_backend.h"
#include "machine/machine.h"
#include "session/guess_limit.h"
#include "system/files.h"
#include "system/program_start.h"
#include "system/syslog_sink.h"

namespace {

kelvor::Micros localNow() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm local{};
  localtime_r(&ts.tv_sec, &local);
  return (static_cast<kelvor::Micros>(ts.tv_sec) + local.tm_gmtoff) * kelvor::kSecond;
}

// A password from the terminal on standard input, not echoed.
std::string readSecret(const std::string& prompt) {
  std::fputs(prompt.c_str(), stderr);
  std::fflush(stderr);
  termios old{};
  bool quiet = ::tcgetattr(0, &old) == 0;
  if (quiet) {
    termios noEcho = old;
    noEcho.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ::tcsetattr(0, TCSAFLUSH, &noEcho);
  }
  std::string line;
  std::getline(std::cin, line);
  if (quiet) ::tcsetattr(0, TCSAFLUSH, &old);
  std::fputs("\n", stderr);
  return line;
}

// Who checks the master password: counted per real user ID, as this
// process's environment and terminal say.
kelvor::Guesser guesser(const std::map<std::string, std::string>& env, const std::filesystem::path& settingsDir) {
  kelvor::Guesser g;
  g.uid = ::getuid();
  const char* tty = ::ttyname(0);
  g.terminal = tty ? tty : "";
  g.syslog = kelvor::programSyslog(settingsDir);
  g.pause = kelvor::refusalPause(env, kelvor::groupBorrowed());
  return g;
}

int fullScreen() {
  std::string tail = kelvor::takeCompanionTail();
  const kelvor::DriveStart start = kelvor::terminalDrives("kelvor-admin");
  if (!start.refusal.empty()) return 1;
  try {
    kelvor::HostBackend backend;
    kelvor::Machine m(backend);
    kelvor::startCompanion(m, start);
    int status = 1;
    try {
      status = kelvor::admin::runFullScreen(m, tail, kelvor::groupBorrowed(), guesser(m.env, start.settingsDir));
    } catch (const kelvor::ProgramExit& e) {
      backend.restore();
      if (!e.message.empty()) std::fprintf(stderr, "kelvor-admin: %s\n", e.message.c_str());
      return 1;
    } catch (const kelvor::Terminated& t) {
      return 128 + t.signal;
    }
    backend.restore();
    return status;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kelvor-admin: %s\n", e.what());
    return 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "\x01") return fullScreen();
  std::vector<std::string> args(argv + 1, argv + argc);
  // Help and the version name no drive; anything else starts with the drives' check.
  const bool help =
      !args.empty() && (args[0] == "--help" || args[0] == "-h" || args[0] == "help" || args[0] == "--version");
  kelvor::admin::CommandIo io;
  std::filesystem::path settingsDir = kelvor::kSettingsDirectory;
  if (!help) {
    std::vector<std::string> options = args;
    kelvor::DriveStart start = kelvor::programDrives("kelvor-admin", kelvor::admin::takeDriveOption(options));
    if (!start.refusal.empty()) return 1;
    io.drives = start.drives;
    settingsDir = start.settingsDir;
  }
  io.in = &std::cin;
  io.inIsTerminal = ::isatty(0) == 1;
  io.out = &std::cout;
  io.err = &std::cerr;
  io.env = kelvor::processEnvironment();
  io.now = localNow();
  std::error_code ec;
  io.binDir = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path();
  io.readSecret = readSecret;
  io.masterPasswordFirst = kelvor::groupBorrowed();
  io.guesser = guesser(io.env, settingsDir);
  int status = kelvor::admin::runCommand(args, io);
  std::cout.flush();
  return status;
}
