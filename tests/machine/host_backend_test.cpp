// The host back end on a pseudo-terminal of the test's own: modes, keys,
// frames, signals and a terminal that goes away.
#include "machine/host/host_backend.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "machine/machine.h"

namespace kelvor {
namespace {

struct Pty {
  int master = -1, slave = -1;
  explicit Pty(int rows = kRows, int cols = kCols) {
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0) ADD_FAILURE() << "openpty";
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  }
  ~Pty() {
    if (master >= 0) close(master);
    close(slave);
  }
  void type(std::string_view bytes) const {
    ASSERT_EQ(write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // Everything the program has written so far.
  std::string output() const {
    std::string s;
    char buf[4096];
    for (ssize_t n; (n = read(master, buf, sizeof buf)) > 0;) s.append(buf, static_cast<size_t>(n));
    return s;
  }
  void resize(int rows, int cols) const {
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    ioctl(master, TIOCSWINSZ, &ws);
  }
};

class HostBackendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TERM", "xterm-256color", 1);
    unsetenv("LC_ALL");  // the back end takes its character set from the locale
    setenv("LC_CTYPE", "C.UTF-8", 1);
  }
  // Idles until the machine has `count` keys; the bytes are already typed,
  // so this ends within a few ticks.
  static void idleForKeys(Machine& m, size_t count) {
    for (int i = 0; i < 40 && m.keys.size() < count; ++i) m.idle(m.now() + kSecond);
  }
};

TEST_F(HostBackendTest, RawModeWhileRunningAndTheOldModesAfter) {
  Pty pty;
  termios before{};
  tcgetattr(pty.slave, &before);
  {
    HostBackend b(pty.slave);
    termios raw{};
    tcgetattr(pty.slave, &raw);
    EXPECT_FALSE(raw.c_lflag & ECHO);
    EXPECT_FALSE(raw.c_lflag & ICANON);
    EXPECT_FALSE(raw.c_lflag & ISIG);  // Ctrl-C, Ctrl-Z, Ctrl-\ are keys
    EXPECT_FALSE(raw.c_iflag & IXON);  // so are Ctrl-S and Ctrl-Q
    EXPECT_FALSE(raw.c_iflag & ICRNL);
    Machine m(b);
    EXPECT_EQ(b.terminalName(m), std::string(ttyname(pty.slave)));  // the terminal it drives
    b.restore();
    b.restore();  // a second time changes nothing
    termios after{};
    tcgetattr(pty.slave, &after);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
  }
  termios end{};
  tcgetattr(pty.slave, &end);
  EXPECT_EQ(end.c_lflag, before.c_lflag);
}

// A terminal that curses does not know, or one that cannot put the cursor
// on a cell, is refused before anything is drawn; its modes stay as they were.
TEST_F(HostBackendTest, RefusesTerminalsThatCannotShowTheScreen) {
  struct Case {
    const char* term;
    const char* message;
  } cases[] = {
      {"dumb", "terminal type 'dumb' cannot move the cursor"},
      {"no-such-terminal", "unknown terminal type 'no-such-terminal'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term);
    setenv("TERM", c.term, 1);
    Pty pty;
    termios before{};
    tcgetattr(pty.slave, &before);
    try {
      HostBackend b(pty.slave);
      ADD_FAILURE() << "the terminal was taken";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
    termios after{};
    tcgetattr(pty.slave, &after);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
  }
  setenv("TERM", "xterm-256color", 1);
  Pty pty;
  EXPECT_NO_THROW(HostBackend b(pty.slave));
}

TEST_F(HostBackendTest, TypedBytesBecomeKeys) {
  Pty pty;
  HostBackend b(pty.slave);
  Machine m(b);
  pty.type("\x1b[21~a\x03\x7f\r\xc3\xa9");
  idleForKeys(m, 6);
  EXPECT_EQ(std::vector<KeyCode>(m.keys.begin(), m.keys.end()),
            (std::vector<KeyCode>{key::F10, 'a', 3, key::Backspace, key::Enter, 130}));
}

TEST_F(HostBackendTest, DrawsPageZeroAndOnlyWhatChanges) {
  Pty pty;
  HostBackend b(pty.slave);
  Machine m(b);
  print(m.video, "Kelvor V1.1");
  m.idle(m.now() + 50'000);  // presents the screen
  EXPECT_NE(pty.output().find("Kelvor V1.1"), std::string::npos);

  m.idle(m.now() + 50'000);  // nothing changed: nothing is sent
  EXPECT_EQ(pty.output(), "");

  gotoRC(m.video, 10, 1);
  print(m.video, "Changed");
  for (int i = 0; i < 3; ++i) m.idle(m.now() + 50'000);
  std::string frame = pty.output();
  EXPECT_NE(frame.find("Changed"), std::string::npos);
  EXPECT_EQ(frame.find("Kelvor"), std::string::npos);
}

TEST_F(HostBackendTest, SmallTerminalShowsTheNoticeUntilItGrows) {
  Pty pty(20, 60);
  HostBackend b(pty.slave);
  Machine m(b);
  print(m.video, "Kelvor V1.1");
  m.idle(m.now() + 50'000);
  std::string shown = pty.output();
  EXPECT_NE(shown.find("Kelvor needs a terminal of 80x25 (now 60x20)"), std::string::npos);
  EXPECT_EQ(shown.find("Kelvor V1.1"), std::string::npos);

  pty.resize(30, 100);
  raise(SIGWINCH);  // the pty is not our controlling terminal: tell ourselves
  for (int i = 0; i < 3; ++i) m.idle(m.now() + 50'000);
  EXPECT_NE(pty.output().find("Kelvor V1.1"), std::string::npos);
}

// Keys typed while only the notice shows would act on a screen nobody sees:
// they wait, in order, until the terminal is big enough again.
TEST_F(HostBackendTest, KeysWaitWhileTheTerminalIsTooSmall) {
  Pty pty;
  HostBackend b(pty.slave);
  Machine m(b);
  pty.resize(20, 60);
  raise(SIGWINCH);
  m.idle(m.now() + 50'000);
  pty.type(" \x1bOP");  // Space, then F1
  for (int i = 0; i < 5; ++i) m.idle(m.now() + 50'000);
  EXPECT_TRUE(m.keys.empty());

  pty.resize(25, 80);
  raise(SIGWINCH);
  pty.type("x");
  std::vector<KeyCode> got;
  for (int i = 0; i < 40 && got.size() < 3; ++i) {
    m.idle(m.now() + kSecond);
    while (m.keyWaiting()) got.push_back(m.takeKey());
  }
  EXPECT_EQ(got, (std::vector<KeyCode>{' ', key::F1, 'x'}));
}

// Every signal that would end the process ends Kelvor's wait instead, so
// that the session is recorded and the terminal put back.
TEST_F(HostBackendTest, TerminationSignalEndsTheWait) {
  const int signals[] = {SIGTERM, SIGHUP,  SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE,      SIGVTALRM,
                         SIGXCPU, SIGXFSZ, SIGPROF, SIGPOLL, SIGPWR,  SIGRTMIN + 1, SIGRTMAX};
  for (int sig : signals) {
    SCOPED_TRACE(strsignal(sig));
    Pty pty;
    HostBackend b(pty.slave);
    Machine m(b);
    m.idle(m.now() + 1000);
    raise(sig);  // the handler only notes it; the next wait turns it into Terminated
    EXPECT_EQ(m.pendingSignal, sig);
    try {
      m.idle(kNever);
      ADD_FAILURE() << "no Terminated";
    } catch (const Terminated& t) {
      EXPECT_EQ(t.signal, sig);
    }
  }
}

TEST_F(HostBackendTest, InterruptFromOutsideDoesNotStopKelvor) {
  Pty pty;
  HostBackend b(pty.slave);
  Machine m(b);
  raise(SIGINT);
  raise(SIGQUIT);
  raise(SIGTSTP);
  m.idle(m.now() + 10'000);
  EXPECT_EQ(m.pendingSignal, 0);
}

TEST_F(HostBackendTest, VanishedTerminalEndsTheProgramAsAHangUp) {
  Pty pty;
  HostBackend b(pty.slave);
  Machine m(b);
  close(pty.master);
  pty.master = -1;
  EXPECT_THROW(
      {
        for (int i = 0; i < 40; ++i) m.idle(m.now() + kSecond);
      },
      Terminated);
  EXPECT_EQ(m.pendingSignal, SIGHUP);
}

// The timer ticks on a clock that setting the time of day cannot move.
TEST_F(HostBackendTest, TicksRunOnTheMonotonicClock) {
  Pty pty;
  HostBackend b(pty.slave);
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  Micros mono = static_cast<Micros>(ts.tv_sec) * kSecond + ts.tv_nsec / 1000;
  EXPECT_LT(std::llabs(b.now() - mono), kSecond);
}

TEST_F(HostBackendTest, TimeOfDayIsLocalCivilTime) {
  Pty pty;
  HostBackend b(pty.slave);
  const char* oldTz = std::getenv("TZ");
  std::string saved = oldTz ? oldTz : "";
  setenv("TZ", "IST-5:30", 1);  // half an hour off, as some zones are
  tzset();
  Micros expected = (static_cast<Micros>(time(nullptr)) + 5 * 3600 + 1800) * kSecond;
  Micros got = b.timeOfDay();
  if (oldTz) setenv("TZ", saved.c_str(), 1);
  else unsetenv("TZ");
  tzset();
  EXPECT_LT(std::llabs(got - expected), 2 * kSecond);
}

}  // namespace
}  // namespace kelvor
