// The controlling terminal: raw mode, its size, and the signals that reach a
// running Kelvor. Signal handlers only set flags and write to a self-pipe, so
// a wait in poll() wakes up and the main line of the program acts on them.
#pragma once
#include <termios.h>

#include <string_view>

namespace kelvor {

bool stdinIsTerminal();
// Whether the locale's character set (LC_CTYPE) is UTF-8: what the terminal
// is taken to show and send.
bool localeIsUtf8();

struct TtyState {
  int fd = -1;
  termios saved{};  // as the shell left it
  bool raw = false;
};

// Remembers the settings of fd, as the shell left them (before curses
// starts: it changes some of its own).
bool saveModes(TtyState& t, int fd);
// Raw mode: no echo, no line editing, no CR or LF translation; Ctrl-C,
// Ctrl-Z, Ctrl-\, Ctrl-S and Ctrl-Q come in as bytes.
void enterRawMode(TtyState& t);
// Raw mode again, after a job-control stop let the shell change it.
void reapplyRawMode(const TtyState& t);
// The saved settings again (whatever changed them).
void leaveRawMode(TtyState& t);
// Rows and columns of the terminal; false when it cannot tell.
bool terminalSize(int fd, int& rows, int& cols);

struct SignalEvents {
  int termination = 0;  // SIGTERM, SIGHUP, or another signal that ends a process by default
  bool resized = false;
  bool continued = false;
};

// Installs the handlers: SIGTERM, SIGHUP and every other signal that ends
// a process by default (SIGUSR1, SIGPIPE, SIGALRM, the real-time signals, ...)
// end the program through *pending, SIGWINCH and SIGCONT are noted, SIGINT, SIGQUIT and SIGTSTP are
// caught and do nothing (raw mode makes them keys; a kill from outside does
// not stop Kelvor). Installed before curses starts, so that curses keeps
// its own handlers out.
void installSignalHandlers();
// Fatal signals (SIGSEGV and the like) put the terminal back before the
// process dies: the saved modes, and `exitSequence` written to outFd (leave
// the alternate screen, show the cursor).
void installFatalCleanup(const TtyState& t, int outFd, std::string_view exitSequence);
// Where a termination signal is recorded (Machine::pendingSignal).
void setPendingSignalTarget(volatile int* pending);
// The read end of the self-pipe: readable once a signal has arrived.
int signalWakeFd();
// What has arrived since the last call; empties the self-pipe.
SignalEvents takeSignalEvents();
// The handlers that were there before.
void removeSignalHandlers();

}  // namespace kelvor
