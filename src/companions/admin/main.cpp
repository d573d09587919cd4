// kelvor-admin: the administration program. Started by Kelvor with the
// control byte 0x01 as its only argument (the password on the pipe named by
// KELVOR_TAIL_FD) it is the full-screen program; otherwise it runs the
// command given on its command line.
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "app/program_start.h"
#include "companions/admin/commands.h"
#include "companions/admin/full_screen.h"
#include "machine/host/host_backend.h"
#include "machine/host/tty.h"
#include "machine/machine.h"
#include "machine/screen_settings.h"
#include "system/files.h"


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

// Set-group-ID on a drive that others may write: refused, with the reason on stderr.
std::string refusedGroupMode() {
  kelvor::Drives d;
  d.mapFromEnvironment();
  std::string problem = kelvor::groupModeProblem(d);
  if (!problem.empty()) std::fprintf(stderr, "kelvor-admin: %s\n", problem.c_str());
  return problem;
}

int fullScreen() {
  std::string tail = kelvor::takeCompanionTail();
  if (!refusedGroupMode().empty()) return 1;
  if (!kelvor::stdinIsTerminal()) {
    std::fputs("kelvor-admin: needs a terminal\n", stderr);
    return 1;
  }
  try {
    kelvor::HostBackend backend;
    kelvor::Machine m(backend);
    m.drives.mapFromEnvironment();
    m.env = kelvor::processEnvironment();
    // As Kelvor has it, which hands KELVOR_CURSOR on.
    m.video.cursorFollows =
        kelvor::screenSettings(m.env, kelvor::readScreenSettings(kelvor::kScreenSettingsFile)).cursorFollows;
    int status = 1;
    try {
      status = kelvor::admin::runFullScreen(m, tail, kelvor::groupBorrowed());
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
  kelvor::admin::CommandIo io;
  io.in = &std::cin;
  io.inIsTerminal = ::isatty(0) == 1;
  io.out = &std::cout;
  io.err = &std::cerr;
  io.drives.mapFromEnvironment();
  if (!refusedGroupMode().empty()) return 1;
  io.env = kelvor::processEnvironment();
  io.now = localNow();
  std::error_code ec;
  io.binDir = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path();
  io.readSecret = readSecret;
  io.masterPasswordFirst = kelvor::groupBorrowed();
  std::vector<std::string> args(argv + 1, argv + argc);
  int status = kelvor::admin::runCommand(args, io);
  std::cout.flush();
  return status;
}
