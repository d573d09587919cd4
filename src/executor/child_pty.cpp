#include "executor/child_pty.h"

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

#include "executor/child_environment.h"
#include "executor/child_screen.h"
#include "executor/child_watcher.h"
#include "executor/instance_file.h"
#include "executor/keys_to_child.h"
#include "machine/dos_error.h"

namespace kelvor {

namespace {

constexpr size_t kChunk = 65536;
constexpr size_t kReadPerTurn = 1 << 20;  // then keys and ticks get their turn again

// Everything exec needs, made before the fork: after it only async-signal-safe calls.
struct ExecPlan {
  std::string file, cwd;
  int program = -1;                  // the program's descriptor, held by the command, when it has one
  std::vector<std::string> strings;  // owns what the pointers below point to
  std::vector<char*> argv, shArgv, envp;
};

ExecPlan makePlan(const Machine& m, const ChildCommand& c, const Environment& env) {
  ExecPlan p;
  p.file = c.file;
  if (c.program) p.program = c.program->get();
  p.cwd = currentHostDir(m).string();
  p.strings.reserve(c.args.size() * 2 + env.size() + 2);
  for (const std::string& a : c.args) p.strings.push_back(a);
  p.strings.push_back("sh");
  p.strings.push_back(c.file);
  for (const auto& [name, value] : env) p.strings.push_back(name + "=" + value);
  size_t i = 0;
  for (; i < c.args.size(); ++i) p.argv.push_back(p.strings[i].data());
  p.argv.push_back(nullptr);
  // A file that exec refuses for want of a "#!" line is a shell script, as execvp has it.
  p.shArgv.push_back(p.strings[i++].data());
  p.shArgv.push_back(p.strings[i++].data());
  for (size_t a = 1; a < c.args.size(); ++a) p.shArgv.push_back(p.strings[a].data());
  p.shArgv.push_back(nullptr);
  for (; i < p.strings.size(); ++i) p.envp.push_back(p.strings[i].data());
  p.envp.push_back(nullptr);
  return p;
}

// A program Kelvor starts never holds the installation's group: real,
// effective and saved group IDs all become the user's own, for good. Run in
// the child after its chdir (the directory may be searchable by the group
// only) and just before exec. Without set-group-ID it changes nothing.
int dropInstallationGroup() {
  gid_t own = getgid();
  if (setresgid(own, own, own) != 0) return errno;
  return getegid() == own ? 0 : EPERM;
}

[[noreturn]] void childSide(const ExecPlan& p, int report, int tailFd) {
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  for (int s = 1; s < NSIG; ++s) sigaction(s, &dfl, nullptr);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  int err = 0;
  if (tailFd >= 0 && fcntl(tailFd, F_SETFD, 0) != 0) {
    err = errno;
  } else if (chdir(p.cwd.c_str()) != 0) {
    err = errno;
  } else if ((err = dropInstallationGroup()) != 0) {
  } else {
    if (p.program >= 0) {
      execveat(p.program, "", p.argv.data(), p.envp.data(), AT_EMPTY_PATH);
      // A script's interpreter opens it as /dev/fd/N: the descriptor must outlive the exec.
      if (errno == ENOENT && fcntl(p.program, F_SETFD, 0) == 0)
        execveat(p.program, "", p.argv.data(), p.envp.data(), AT_EMPTY_PATH);
    } else {
      execve(p.file.c_str(), p.argv.data(), p.envp.data());
    }
    err = errno;
    if (err == ENOEXEC) {
      execve("/bin/sh", p.shArgv.data(), p.envp.data());
      err = errno;
    }
  }
  ssize_t ignored = write(report, &err, sizeof err);
  (void)ignored;
  _exit(127);
}

int exitCodeOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return (128 + WTERMSIG(status)) & 255;
  return 255;
}

int signalOf(int status) { return WIFSIGNALED(status) ? WTERMSIG(status) : 0; }

// Whether a child of `pid` belongs to the process group `group`.
bool childInGroup(pid_t pid, pid_t group) {
  std::string name = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children";
  int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char text[512];
  ssize_t n = read(fd, text, sizeof text - 1);
  close(fd);
  if (n <= 0) return false;
  text[n] = '\0';
  for (char* p = text; *p;) {
    char* end = nullptr;
    long c = std::strtol(p, &end, 10);
    if (end == p) break;
    if (getpgid(static_cast<pid_t>(c)) == group) return true;
    p = end;
  }
  return false;
}

// The child process and its pty. Whatever way the run ends, nothing of the
// child outlives this: the pty is hung up, and the watcher kills and reaps
// what is left of the child and its programs, and this program what is left
// below it.
struct ChildProcess {
  WatchedChild w;
  int master = -1;
  int either = -1;  // readable on output and on the watcher's word (or its death)
  bool reaped = false;
  int status = 0;

  ChildProcess(const WatchedChild& watched, int m) : w(watched), master(m) {
    either = epoll_create1(EPOLL_CLOEXEC);
    epoll_event ev{};
    ev.events = EPOLLIN;
    for (int fd : {master, w.events}) {
      if (either >= 0 && epoll_ctl(either, EPOLL_CTL_ADD, fd, &ev) != 0) {
        close(either);
        either = -1;
      }
    }
  }
  ~ChildProcess() {
    if (either >= 0) close(either);
    close(master);  // what is left of the child's programs gets SIGHUP
    endWatched(w);
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return w.child; }
  void reap() {
    reaped = childEnded(w);
    status = w.status;
  }
};

// Ticks after a key in which the pty's foreground is looked at on every tick.
constexpr int64_t kBusyTicks = 36;

// One child from its start to its end.
class Session {
 public:
  Session(Machine& m, const WatchedChild& w, int master, const PtyOptions& o)
      : m_(m), child_(w, master), o_(o), screen_(m, kRows - o.reservedRows, toChild_) {
    for (int r = kRows - o_.reservedRows; r < kRows; ++r)
      for (int c = 0; c < kCols; ++c) reserved_.push_back(m_.video.at(0, r, c));
    m_.video.reservedRows = o_.reservedRows;
    countdown_ = o_.idleTicks;
    previousTick_ = m_.userTick;
    m_.userTick = TickVector{[this] {
                               if (previousTick_) previousTick_();
                               tick();
                             },
                             [this] { return std::min(m_.dueTick(previousTick_), countdownEnd()); }};
  }
  ~Session() {
    m_.userTick = previousTick_;
    m_.video.reservedRows = 0;
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  PtyResult run();
  void keepCellsOnAlternateScreen() { screen_.keepCellsOnAlternateScreen(); }

 private:
  void tick();
  void typeExit();
  int64_t countdownEnd() const;
  Micros nextWake(int64_t lastCheck, bool busy) const;
  void readOutput();
  void writeToChild();
  bool keysForKelvor() const;
  void checkNesting();
  void setRows(int rows);

  Machine& m_;
  ChildProcess child_;
  PtyOptions o_;
  std::string toChild_;
  ChildScreen screen_;
  std::vector<Cell> reserved_;
  TickVector previousTick_;
  int countdown_ = 0;
  bool fired_ = false;
  bool nested_ = false;
  int nestSeen_ = 0;
  bool ptyOpen_ = true;
  int64_t hangUpAt_ = INT64_MAX;  // the tick a logoff ends the run on, whatever the child does
  char buf_[kChunk];
};

// After the administrator's logoff typed exit, as the idle exit does: the
// ticks a shell gets to end by itself before its run is ended for it.
constexpr int64_t kLogoffGraceTicks = 36;

PtyResult Session::run() {
  m_.backend.childWoken();
  int64_t checked = tickIndex(m_.now());
  int64_t typed = INT64_MIN / 2;  // the last tick a key or a change of nesting came on
  bool output = false;            // since the last look at the foreground
  while (!child_.reaped) {
    if (m_.pendingSignal) throw Terminated{m_.pendingSignal};
    m_.runDueTicks();
    int64_t t = tickIndex(m_.now());
    if (t != checked) {
      checked = t;
      output = false;
      bool was = nested_;
      checkNesting();
      if (nested_ != was || nestSeen_ > 0) typed = t;
    }
    bool holdKeys = keysForKelvor();
    while (!holdKeys && !m_.keys.empty()) {
      sendKey(screen_.vt(), m_.takeKey());
      countdown_ = o_.idleTicks;
      typed = t;
    }
    // A run with an idle exit (the DOS shell) is ended as that ends it, with
    // time to go by itself; any other program is hung up at once, as by a
    // terminal that closes: words typed for it could be taken as an answer.
    if (m_.logoffRequested && hangUpAt_ == INT64_MAX) {
      if (o_.idleTicks > 0 && !fired_) typeExit();
      hangUpAt_ = o_.idleTicks > 0 ? t + kLogoffGraceTicks : t;
    }
    if (t >= hangUpAt_) break;
    writeToChild();
    m_.backend.present(m_);
    // A watcher the child killed ends the run even while others hold the pty.
    int fd = !ptyOpen_ ? child_.w.events : child_.either >= 0 ? child_.either : child_.master;
    Micros wake = std::min(nextWake(checked, output || checked - typed < kBusyTicks),
                           hangUpAt_ == INT64_MAX ? kNever : tickStart(hangUpAt_));
    if (m_.backend.waitChild(m_, fd, wake, !holdKeys) && ptyOpen_) {
      readOutput();
      output = true;
    }
    if (m_.afterWait) m_.afterWait();
    child_.reap();
  }
  // Ended by a logoff: hung up and killed with all it started when the run's
  // ChildProcess goes, as a terminal that closes.
  if (!child_.reaped) return PtyResult{0, 128 + SIGHUP, true};
  // What the child wrote last; other programs of its may still hold the pty.
  if (ptyOpen_) readOutput();
  m_.backend.present(m_);
  return PtyResult{0, exitCodeOf(child_.status), signalOf(child_.status), fired_};
}

// When the idle countdown types "exit"; INT64_MAX while it does not run.
int64_t Session::countdownEnd() const {
  if (nested_ || fired_ || o_.idleTicks <= 0 || countdown_ <= 0 || keysForKelvor()) return INT64_MAX;
  return m_.lastTick() + countdown_;
}

// The child's output and the keys wake the wait by themselves. Besides them:
// the next tick that matters, and the next look at the pty's foreground. A
// shell starts a program on a key typed, and a program that starts or ends
// mostly writes something, so that look is taken on the next tick after
// output, on every tick for a while after a key, and about once a second
// otherwise (a job that starts or ends without a word).
Micros Session::nextWake(int64_t lastCheck, bool busy) const {
  constexpr int64_t kQuietCheckTicks = 18;
  constexpr int64_t kLongestTicks = 1092;  // about a minute
  Micros wake = std::min(m_.nextDue(), tickStart(lastCheck + kLongestTicks));
  if (ptyOpen_ && (o_.reservedRows > 0 || o_.idleTicks > 0))
    wake = std::min(wake, tickStart(lastCheck + (busy ? 1 : kQuietCheckTicks)));
  return wake;
}

// The timer tick: the idle countdown runs while the child itself runs and
// still reads its terminal.
void Session::tick() {
  if (nested_ || fired_ || o_.idleTicks <= 0 || countdown_ <= 0 || keysForKelvor()) return;
  if (--countdown_ > 0) return;
  typeExit();
}

void Session::typeExit() {
  fired_ = true;
  m_.keys.clear();  // the keys waiting are lost, as when the keyboard buffer is overwritten
  for (char c : std::string_view("exit"))
    vterm_keyboard_unichar(screen_.vt(), static_cast<uint32_t>(c), VTERM_MOD_NONE);
  vterm_keyboard_key(screen_.vt(), VTERM_KEY_ENTER, VTERM_MOD_NONE);
  writeToChild();
}

void Session::readOutput() {
  for (size_t total = 0; total < kReadPerTurn;) {
    ssize_t n = read(child_.master, buf_, sizeof buf_);
    if (n > 0) {
      screen_.feed(std::string_view(buf_, static_cast<size_t>(n)));
      total += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) break;
    ptyOpen_ = false;  // EIO: every program of the child has closed it
    break;
  }
  writeToChild();  // the terminal's answers to the child's queries
}

void Session::writeToChild() {
  while (!toChild_.empty()) {
    ssize_t n = write(child_.master, toChild_.data(), toChild_.size());
    if (n > 0) {
      toChild_.erase(0, static_cast<size_t>(n));
      m_.backend.childWoken();  // it answers in its own time
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      if (n < 0 && errno != EAGAIN) toChild_.clear();  // nobody reads any more
      return;
    }
  }
}

// Once the child is done with the terminal, what is typed is for what
// comes after it: the keys wait in the keyboard buffer until it has ended,
// rather than going into a pty that nobody reads. Done: every program of
// the child has closed the pty, or a companion has left its alternate
// screen and so shows Kelvor's own screen again while it ends.
bool Session::keysForKelvor() const { return !ptyOpen_ || screen_.overlayLeft(); }

// A program started by the child has the pty's foreground: a job of a shell
// with job control, or a child of the child in its own group (a script).
// Two checks in a row make it nested, so that the commands a shell runs for
// its prompt do not make the reserved rows flicker.
void Session::checkNesting() {
  if (!ptyOpen_ || (o_.reservedRows == 0 && o_.idleTicks == 0)) return;  // nothing depends on it
  pid_t fg = tcgetpgrp(child_.master);
  bool nestedNow = fg > 0 && (fg != child_.pid() || childInGroup(child_.pid(), fg));
  if (nestedNow == nested_) {
    nestSeen_ = 0;
    return;
  }
  if (nestedNow && ++nestSeen_ < 2) return;
  nestSeen_ = 0;
  nested_ = nestedNow;
  countdown_ = o_.idleTicks;
  if (o_.reservedRows == 0) return;
  if (nested_) {
    // The nested program gets the whole screen.
    for (int r = kRows - o_.reservedRows; r < kRows; ++r)
      for (int c = 0; c < kCols; ++c) m_.video.at(0, r, c) = Cell{' ', 7};
    m_.video.reservedRows = 0;
    setRows(kRows);
  } else {
    setRows(kRows - o_.reservedRows);
    size_t i = 0;
    for (int r = kRows - o_.reservedRows; r < kRows; ++r)
      for (int c = 0; c < kCols; ++c) m_.video.at(0, r, c) = reserved_[i++];
    m_.video.reservedRows = o_.reservedRows;
  }
}

void Session::setRows(int rows) {
  screen_.resize(rows);
  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(rows);
  ws.ws_col = kCols;
  ioctl(child_.master, TIOCSWINSZ, &ws);
}

// The read end of a pipe that already holds the whole tail, its write end
// closed, so the companion's read to end of file never blocks; -1 on failure.
// Kept above 2: the pty takes descriptors 0 to 2 in the child.
int tailPipe(const std::string& tail) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return -1;
  size_t n = std::min<size_t>(tail.size(), PIPE_BUF);  // one write that cannot block
  bool written = n == 0 || write(fds[1], tail.data(), n) == static_cast<ssize_t>(n);
  close(fds[1]);
  int fd = fds[0];
  if (written && fd < 3) {
    fd = fcntl(fds[0], F_DUPFD_CLOEXEC, 3);
    close(fds[0]);
  }
  if (!written && fd >= 0) close(fd);
  return written ? fd : -1;
}

struct ChildStart {
  const ExecPlan* plan;
  int slave;
  int report;
  int tailFd;
};

// The child: the pty becomes its controlling terminal and its standard files.
[[noreturn]] void startChild(void* arg) {
  const ChildStart* c = static_cast<const ChildStart*>(arg);
  if (login_tty(c->slave) != 0) {
    int err = errno;
    ssize_t ignored = write(c->report, &err, sizeof err);
    (void)ignored;
    _exit(127);
  }
  childSide(*c->plan, c->report, c->tailFd);
}

}  // namespace

PtyResult runInPty(Machine& m, const ChildCommand& c, const PtyOptions& o,
                   const std::optional<std::string>& companionTail) {
  int tailFd = -1;
  if (companionTail && (tailFd = tailPipe(*companionTail)) < 0) return PtyResult{dosErrorOf(errno)};
  struct CloseTail {
    int fd;
    ~CloseTail() {
      if (fd >= 0) close(fd);
    }
  } closeTail{tailFd};
  // A companion gets its few settings by name; every other child, none of Kelvor's.
  Environment extra;
  if (companionTail) extra = companionVariables(m, tailFd);
  ExecPlan plan = makePlan(m, c, childEnvironment(m, kRows - o.reservedRows, extra));
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return PtyResult{dosErrorOf(errno)};
  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(kRows - o.reservedRows);
  ws.ws_col = kCols;
  int master = -1, slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0) {
    int err = errno;
    close(report[0]);
    close(report[1]);
    return PtyResult{dosErrorOf(err)};
  }
  fcntl(master, F_SETFD, FD_CLOEXEC);
  ChildStart start{&plan, slave, report[1], tailFd};
  // The watcher keeps none of this Kelvor's slot locks either: killed, this
  // Kelvor's slots are free at once, not when its watcher has ended too.
  std::vector<int> watcherCloses = heldFileLocks();
  for (int fd : {master, slave, report[1], tailFd})
    if (fd >= 0) watcherCloses.push_back(fd);
  WatchedChild w;
  // KELVOR_LAUNCH_CGROUP=off: the launch's end finds its processes through /proc alone.
  auto cgroupSetting = m.env.find("KELVOR_LAUNCH_CGROUP");
  bool cgroup = cgroupSetting == m.env.end() || cgroupSetting->second != "off";
  int forkError = startWatched(w, startChild, &start, watcherCloses.data(), watcherCloses.size(), cgroup);
  close(slave);
  close(report[1]);
  if (forkError != 0) {
    close(report[0]);
    close(master);
    return PtyResult{dosErrorOf(forkError)};
  }
  // The report pipe closes unread when exec succeeds.
  int err = 0;
  ssize_t n;
  while ((n = read(report[0], &err, sizeof err)) < 0 && errno == EINTR) {
  }
  close(report[0]);
  if (n == static_cast<ssize_t>(sizeof err)) {
    close(master);
    endWatched(w);
    return PtyResult{dosErrorOf(err)};
  }
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  Page shown = m.video.pages[0];
  Session s(m, w, master, o);
  if (companionTail) {  // the companion draws over this screen
    m.video.pages[0] = shown;
    s.keepCellsOnAlternateScreen();
  }
  return s.run();
}

}  // namespace kelvor
