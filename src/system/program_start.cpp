/*
 * Gets a program from its environment and arguments to a machine ready to use. programDrives picks
 * the drives and prints any refusal to stderr; terminalDrives adds the demand for a terminal, and
 * startCompanion then copies the accepted start into the Machine. A refusal comes back as text in
 * DriveStart, not as an exit, so the caller has to look at it before going on.
 */
#include "system/program_start.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "machine/screen_settings.h"
#include "system/files.h"

extern char** environ;

namespace kelvor {

std::map<std::string, std::string> processEnvironment() {
  std::map<std::string, std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    size_t eq = entry.find('=');
    // An entry without '=' or with an empty name is skipped; "A=b=c" gives A the value "b=c".
    if (eq != std::string::npos && eq > 0) env[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  return env;
}

std::string takeCompanionTail() {
  const char* var = std::getenv("KELVOR_TAIL_FD");
  if (!var) return "";
  char* end = nullptr;
  long fd = std::strtol(var, &end, 10);
  ::unsetenv("KELVOR_TAIL_FD");
  std::string tail;
  // 0 to 2 are the terminal: never Kelvor's pipe.
  if (end == var || *end != '\0' || fd <= 2 || fd > 1023) return tail;
  // Kelvor hands a pipe. Any other descriptor was opened by whoever started
  // the program (a set-group-ID one inherits the caller's files): not read.
  struct stat st {};
  if (::fstat(static_cast<int>(fd), &st) != 0 || !S_ISFIFO(st.st_mode)) return tail;
  char buf[256];
  // A name or a password: a few dozen bytes. More than this is not from Kelvor.
  while (tail.size() < 4096) {
    // Reads until the writing end is closed, so a tail sent in pieces arrives whole. The limit is
    // tested before each read: at 4095 bytes one more read may still bring 256.
    ssize_t n = ::read(static_cast<int>(fd), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    tail.append(buf, static_cast<size_t>(n));
  }
  ::close(static_cast<int>(fd));
  return tail;
}

DriveStart programDrives(const char* program, const std::optional<std::string>& driveOption) {
  DriveStart start = startDrives(processEnvironment(), driveOption, groupBorrowed());
  // Asked only once the drives stand, so the first reason is the one reported.
  if (start.refusal.empty()) start.refusal = groupModeProblem(start.drives);
  if (!start.refusal.empty()) std::fprintf(stderr, "%s: %s\n", program, start.refusal.c_str());
  return start;
}

std::optional<int> helpOrVersion(const char* program, const char* version, const char* help, const char* arg) {
  if (arg && std::strcmp(arg, "--help") == 0) {
    std::fputs(help, stdout);
    return 0;
  }
  if (arg && std::strcmp(arg, "--version") == 0) {
    std::printf("%s %s\n", program, version);
    return 0;
  }
  return std::nullopt;
}

DriveStart terminalDrives(const char* program) {
  DriveStart start = programDrives(program);
  // An earlier refusal is already printed; testing it first keeps a second message from replacing
  // it.
  if (start.refusal.empty() && ::isatty(STDIN_FILENO) != 1) {
    start.refusal = "needs a terminal";
    std::fprintf(stderr, "%s: %s\n", program, start.refusal.c_str());
  }
  return start;
}

void startCompanion(Machine& m, const DriveStart& start) {
  m.drives = start.drives;
  m.env = processEnvironment();
  m.video.cursorFollows = screenSettings(m.env, readScreenSettings(start.settingsDir / "screen")).cursorFollows;
}

SyslogSettings programSyslog(const std::filesystem::path& settingsDir) {
  // Under a borrowed group the caller's variables are left out, so they cannot redirect or change
  // the logging.
  const std::map<std::string, std::string> env =
      groupBorrowed() ? std::map<std::string, std::string>{} : processEnvironment();
  return syslogSettings(env, readSyslogSettings(settingsDir / "syslog"));
}

}  // namespace kelvor
