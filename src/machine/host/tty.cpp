#include "machine/host/tty.h"

#include <fcntl.h>
#include <langinfo.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace kelvor {

bool stdinIsTerminal() { return isatty(STDIN_FILENO) == 1; }

bool localeIsUtf8() { return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0; }

bool saveModes(TtyState& t, int fd) {
  if (tcgetattr(fd, &t.saved) != 0) return false;
  t.fd = fd;
  return true;
}

void enterRawMode(TtyState& t) {
  if (t.fd < 0) return;
  t.raw = true;
  reapplyRawMode(t);
}

void reapplyRawMode(const TtyState& t) {
  if (!t.raw) return;
  termios r = t.saved;
  r.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
  r.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  r.c_oflag &= ~static_cast<tcflag_t>(ONLCR);  // curses moves down with LF and expects no CR
  r.c_cc[VMIN] = 1;
  r.c_cc[VTIME] = 0;
  tcsetattr(t.fd, TCSANOW, &r);
}

void leaveRawMode(TtyState& t) {
  // Also when raw mode was never entered: curses may have changed the modes
  // while it started.
  if (t.fd < 0) return;
  t.raw = false;
  tcsetattr(t.fd, TCSADRAIN, &t.saved);
}

bool terminalSize(int fd, int& rows, int& cols) {
  winsize ws{};
  if (ioctl(fd, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) return false;
  rows = ws.ws_row;
  cols = ws.ws_col;
  return true;
}

namespace {

// Every signal whose default action ends the process (but the faults of
// kFatal and SIGKILL) ends Kelvor as SIGTERM does: the terminal put back,
// the session recorded. The real-time signals join them at run time.
constexpr int kTermination[] = {SIGTERM, SIGHUP,  SIGUSR1, SIGUSR2, SIGALRM,   SIGPIPE, SIGVTALRM, SIGXCPU,
                                SIGXFSZ, SIGPROF, SIGPOLL, SIGPWR,  SIGSTKFLT, SIGSYS,  SIGTRAP};
constexpr int kNoted[] = {SIGWINCH, SIGCONT};
constexpr int kKeys[] = {SIGINT, SIGQUIT, SIGTSTP};  // raw mode makes them keys; a kill from outside does nothing
constexpr int kFatal[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

volatile sig_atomic_t g_termination = 0;
volatile sig_atomic_t g_resized = 0;
volatile sig_atomic_t g_continued = 0;
volatile int* volatile g_pending = nullptr;
int g_pipe[2] = {-1, -1};
volatile sig_atomic_t g_woken = 0;  // set before a byte goes into the pipe
bool g_installed = false;
struct sigaction g_old[NSIG];
bool g_replaced[NSIG];

// What a fatal signal needs to put the terminal back, kept where a handler can reach it.
int g_ttyFd = -1;
int g_outFd = -1;
termios g_saved{};
char g_exitSequence[256];
size_t g_exitLength = 0;

void wake() {
  int saved = errno;
  g_woken = 1;
  char c = 1;
  ssize_t n = write(g_pipe[1], &c, 1);
  (void)n;  // a full pipe already wakes the wait
  errno = saved;
}

// Installed for the signals of forEachCaught alone.
void onSignal(int sig) {
  if (sig == SIGWINCH) {
    g_resized = 1;
  } else if (sig == SIGCONT) {
    g_continued = 1;
  } else if (sig == SIGINT || sig == SIGQUIT || sig == SIGTSTP) {
    return;  // from outside: Kelvor goes on
  } else {
    g_termination = sig;
    if (g_pending) *g_pending = sig;
  }
  wake();
}

// Calls f with every signal that onSignal handles.
template <typename F>
void forEachCaught(F f) {
  for (int sig : kTermination) f(sig);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) f(sig);
  for (int sig : kNoted) f(sig);
  for (int sig : kKeys) f(sig);
}

void onFatal(int sig) {
  if (g_ttyFd >= 0) tcsetattr(g_ttyFd, TCSANOW, &g_saved);
  if (g_outFd >= 0) {
    ssize_t n = write(g_outFd, g_exitSequence, g_exitLength);
    (void)n;
  }
  // SA_RESETHAND has put the default action back: the process now dies of it.
  raise(sig);
}

void install(int sig, void (*handler)(int), int flags) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = flags;
  g_replaced[sig] = sigaction(sig, &sa, &g_old[sig]) == 0;
}

}  // namespace

void installSignalHandlers() {
  if (g_installed) return;
  if (g_pipe[0] < 0 && pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) g_pipe[0] = g_pipe[1] = -1;
  g_termination = 0;
  g_resized = 0;
  g_continued = 0;
  forEachCaught([](int sig) { install(sig, onSignal, SA_RESTART); });
  for (int sig : kFatal) g_replaced[sig] = false;
  g_installed = true;
}

void installFatalCleanup(const TtyState& t, int outFd, std::string_view exitSequence) {
  g_ttyFd = t.fd;
  g_outFd = outFd;
  g_saved = t.saved;
  g_exitLength = std::min(exitSequence.size(), sizeof g_exitSequence);
  std::memcpy(g_exitSequence, exitSequence.data(), g_exitLength);
  // Only where nobody else (a sanitizer, a debugger's helper) has claimed them.
  for (int sig : kFatal) {
    struct sigaction current {};
    if (!g_replaced[sig] && sigaction(sig, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
      install(sig, onFatal, SA_RESETHAND);
  }
}

void setPendingSignalTarget(volatile int* pending) {
  g_pending = pending;
  if (pending && g_termination) *pending = g_termination;
}

int signalWakeFd() { return g_pipe[0]; }

SignalEvents takeSignalEvents() {
  // A waiting Kelvor comes here every second: the pipe is read only after a signal.
  if (g_woken) {
    g_woken = 0;
    char buf[64];
    while (g_pipe[0] >= 0 && read(g_pipe[0], buf, sizeof buf) > 0) {
    }
  }
  SignalEvents e;
  e.termination = g_termination;
  e.resized = g_resized != 0;
  g_resized = 0;
  e.continued = g_continued != 0;
  g_continued = 0;
  return e;
}

void removeSignalHandlers() {
  if (!g_installed) return;
  forEachCaught([](int sig) {
    if (g_replaced[sig]) sigaction(sig, &g_old[sig], nullptr);
  });
  for (int sig : kFatal)
    if (g_replaced[sig]) sigaction(sig, &g_old[sig], nullptr);
  g_pending = nullptr;
  g_ttyFd = g_outFd = -1;
  g_installed = false;
}

}  // namespace kelvor
