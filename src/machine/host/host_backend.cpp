/*
 * Runs the machine on a real terminal, turning its input into keys and its first video page into
 * frames. The constructor takes the terminal over in a fixed order, and restore() undoes that.
 * While the program waits, waitOn() does the work: it takes signals, draws a postponed frame,
 * decodes input and polls until the nearest time limit. present() draws at once when the pacer
 * allows, and otherwise sets dirty_ so that the wait draws later. Keys pass from the decoder
 * through decoded_ to the machine, or into held_ while the terminal is too small.
 */
#include "machine/host/host_backend.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <stdexcept>
#include <string>

#include "machine/host/renderer.h"
#include "machine/machine.h"

namespace kelvor {

namespace {

constexpr int64_t kBellGap = 250'000;  // at most four bells a second
constexpr int64_t kToneGap = 50'000;   // console tones: one at a time, 20 a second at most
constexpr int kLongestPollMs = 60'000;
constexpr size_t kMostHeldKeys = 4096;  // typed while the terminal is too small

// Set at the end of construction and cleared by the destructor, not by restore(), so a restored
// backend still blocks a second one.
HostBackend* g_active = nullptr;

void restoreAtExit() {
  if (g_active) g_active->restore();
}

// The terminal's output side: the tty itself where it is open for writing,
// else its device opened anew, else standard output.
int openOutput(int fd) {
  int flags = fcntl(fd, F_GETFL);
  // The duplicate gets a number of 3 or above, so closing the stream built on it leaves the
  // caller's descriptor open.
  if (flags >= 0 && (flags & O_ACCMODE) == O_RDWR) return fcntl(fd, F_DUPFD_CLOEXEC, 3);
  const char* name = ttyname(fd);
  int out = name ? open(name, O_WRONLY | O_NOCTTY | O_CLOEXEC) : -1;
  if (out < 0 && isatty(STDOUT_FILENO)) out = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  return out;
}

// Goes past the stream's buffer. A short write continues with the remainder, an interrupted one is
// repeated, and any other failure drops what is left.
void writeAll(FILE* out, std::string_view s) {
  int fd = fileno(out);
  while (!s.empty()) {
    ssize_t n = write(fd, s.data(), s.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    s.remove_prefix(static_cast<size_t>(n));
  }
}

}  // namespace

HostBackend::HostBackend(int ttyFd, bool overlay) : fd_(ttyFd) {
  if (g_active) throw std::runtime_error("the terminal is already in use");
  if (!isatty(fd_)) throw std::runtime_error("needs a terminal");
  // Must precede the renderer, whose glyph table and wide character conversion depend on the
  // locale.
  std::setlocale(LC_CTYPE, "");
  // Before curses starts, so that it leaves SIGWINCH, SIGTSTP and SIGINT to us.
  installSignalHandlers();
  // A constructor that throws gets no destructor call, so the handler below has to undo each step
  // itself.
  try {
    int outFd = openOutput(fd_);
    int inFd = fcntl(fd_, F_DUPFD_CLOEXEC, 3);
    out_ = outFd >= 0 ? fdopen(outFd, "w") : nullptr;
    in_ = inFd >= 0 ? fdopen(inFd, "r") : nullptr;
    if (!out_ || !in_) throw std::runtime_error("cannot open the terminal");
    if (!saveModes(tty_, fd_)) throw std::runtime_error("cannot read the terminal's modes");
    int rows = kRows, cols = kCols;
    terminalSize(fd_, rows, cols);
    renderer_ = std::make_unique<Renderer>(out_, in_, nullptr, rows, cols, overlay);
    enterRawMode(tty_);
    def_prog_mode();  // curses' own idea of the program's modes: ours
    installFatalCleanup(tty_, outFd, renderer_->exitSequence());
  } catch (...) {
    // Goes first because ending curses still writes to out_, which is closed further down.
    renderer_.reset();
    leaveRawMode(tty_);
    removeSignalHandlers();
    if (out_) fclose(out_);
    if (in_) fclose(in_);
    throw;
  }
  decoder_ = KeyDecoder({tty_.saved.c_cc[VERASE], localeIsUtf8()});
  const char* term = std::getenv("TERM");
  linuxConsole_ = term && std::strcmp(term, "linux") == 0;
  active_ = true;
  g_active = this;
  static bool atExitRegistered = false;
  // The flag outlives the object, so a later backend does not register the handler again; a failed
  // registration is tried again next time.
  if (!atExitRegistered) atExitRegistered = std::atexit(restoreAtExit) == 0;
  pacer_.reset(monotonicNow());
}

HostBackend::~HostBackend() {
  restore();
  renderer_.reset();
  fclose(out_);
  fclose(in_);
  if (g_active == this) g_active = nullptr;
}

void HostBackend::restore() {
  if (!active_) return;
  active_ = false;
  if (toneChanged_) writeAll(out_, "\x1b[10]\x1b[11]");  // the console's own bell again
  renderer_->end();
  leaveRawMode(tty_);
  removeSignalHandlers();
}

Micros HostBackend::now() { return monotonicNow(); }

std::string HostBackend::terminalName(const Machine&) const {
  const char* name = ::ttyname(fd_);
  return name ? name : "";
}

Micros HostBackend::timeOfDay() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  // The offset is looked up again when the second changes, so a daylight saving switch shows at
  // once. With an offset of 3600, second 1000 counts as local second 4600.
  if (ts.tv_sec != offsetSecond_) {
    tm local{};
    localtime_r(&ts.tv_sec, &local);
    offset_ = local.tm_gmtoff;
    offsetSecond_ = ts.tv_sec;
  }
  return (static_cast<Micros>(ts.tv_sec) + offset_) * kSecond + ts.tv_nsec / 1000;
}

void HostBackend::draw(const Machine& m) {
  // Asked before drawing, because floods() compares with the page last shown, which draw()
  // replaces.
  const bool flood = renderer_->floods(m.video.pages[0]);
  int sent = renderer_->draw(m.video.pages[0], cursorView(m.video));
  pacer_.drawn(monotonicNow(), sent, flood);
  dirty_ = false;
  if (m.framePresented) m.framePresented();
}

bool HostBackend::frameDue(const Machine& m, int64_t now) const {
  // The page is examined only between the ordinary due time and the later one for floods; outside
  // that span the pacer alone decides.
  return pacer_.due(now) && (pacer_.due(now, true) || !renderer_->floods(m.video.pages[0]));
}

void HostBackend::present(const Machine& m) {
  if (!active_) return;
  if (!renderer_->differs(m.video.pages[0], cursorView(m.video))) {
    dirty_ = false;
  } else if (frameDue(m, monotonicNow())) {
    draw(m);
  } else {
    dirty_ = true;  // drawn by the wait once its frame is due
  }
}

void HostBackend::takeSignals(Machine& m) {
  SignalEvents e = takeSignalEvents();
  if (e.termination) m.pendingSignal = e.termination;
  if (e.continued) {  // the shell may have changed the modes while we were stopped
    reapplyRawMode(tty_);
    renderer_->invalidate();
    dirty_ = true;
  }
  if (e.resized) {
    int rows = 0, cols = 0;
    if (terminalSize(fd_, rows, cols)) renderer_->resize(rows, cols);
    dirty_ = true;
    pacer_.reset(monotonicNow());
    // Comes after the resize, since the keys are let go only if the new size is big enough.
    releaseHeldKeys(m);
  }
}

bool HostBackend::readInput(Machine& m) {
  char buf[256];
  ssize_t n = read(fd_, buf, sizeof buf);
  if (n == 0) return false;
  // An interrupted or empty read does not mean the terminal is gone; end of file and other errors
  // do.
  if (n < 0) return errno == EINTR || errno == EAGAIN;
  decoded_.clear();
  decoder_.feed(std::string_view(buf, static_cast<size_t>(n)), decoded_);
  deliver(m);
  // Each read that leaves a sequence unfinished restarts its waiting time.
  if (decoder_.pending()) escSince_ = monotonicNow();
  return true;
}

void HostBackend::flushEsc(Machine& m) {
  decoded_.clear();
  decoder_.flush(decoded_);
  deliver(m);
}

// While the terminal is too small the user sees only the notice, not the
// screen the keys would act on: they wait until it is big enough again.
void HostBackend::deliver(Machine& m) {
  for (KeyCode k : decoded_) {
    if (!renderer_->tooSmall()) {
      m.pushKey(k);
    } else if (held_.size() < kMostHeldKeys) {
      held_.push_back(k);
    }
  }
}

void HostBackend::releaseHeldKeys(Machine& m) {
  if (renderer_->tooSmall()) return;
  for (KeyCode k : held_) m.pushKey(k);
  held_.clear();
}

void HostBackend::wait(Machine& m, Micros deadline, bool wantKeys) { waitOn(m, deadline, wantKeys, -1); }

bool HostBackend::waitChild(Machine& m, int fd, Micros deadline, bool wantKeys) {
  return waitOn(m, deadline, wantKeys, fd);
}

// True means that childFd has something to report; keys, signals, notices and the deadline all
// give false.
bool HostBackend::waitOn(Machine& m, Micros deadline, bool wantKeys, int childFd) {
  if (!active_) {  // after restore(): no terminal of ours, only the time (or the child) passes
    Micros left = std::max<Micros>(deadline - now(), 0);
    pollfd child{childFd, POLLIN, 0};
    // Capped at a second, so a longer wait returns before its deadline.
    int ms = static_cast<int>(std::min<Micros>(left / 1000 + 1, 1000));
    return poll(&child, childFd >= 0 ? 1 : 0, ms) > 0 && child.revents != 0;
  }
  setPendingSignalTarget(&m.pendingSignal);
  for (bool polled = false;; polled = true) {
    takeSignals(m);
    if (m.pendingSignal) return false;
    int64_t mono = monotonicNow();
    if (dirty_ && frameDue(m, mono)) draw(m);
    if (decoder_.pending() && mono - escSince_ >= KeyDecoder::kEscWait) flushEsc(m);
    if (wantKeys && !m.keys.empty()) return false;
    Micros left = deadline - now();
    // A deadline already past still gets one poll, so a caller that never has time left still has
    // its input read.
    if (left <= 0 && polled) return false;

    int64_t timeout = std::max<Micros>(left, 0);
    if (dirty_) timeout = std::min(timeout, pacer_.nextDue(renderer_->floods(m.video.pages[0])) - mono);
    if (decoder_.pending()) timeout = std::min(timeout, escSince_ + KeyDecoder::kEscWait - mono);
    // Rounded up to whole milliseconds: 1,500 microseconds become 2. Rounding down would make the
    // last fraction a busy loop of zero timeouts. A wait cut at the cap simply goes round again.
    int ms = static_cast<int>(std::clamp<int64_t>((timeout + 999) / 1000, 0, kLongestPollMs));
    pollfd fds[4] = {{fd_, POLLIN, 0}, {signalWakeFd(), POLLIN, 0}, {childFd, POLLIN, 0}, {m.noticeFd, POLLIN, 0}};
    int n = poll(fds, 4, ms);  // a negative descriptor is skipped
    if (n < 0 && errno != EINTR) return false;
    // Readable input is taken before a hangup is considered, so the last bytes typed are not lost.
    if (n > 0 && (fds[0].revents & POLLIN)) {
      if (!readInput(m)) m.pendingSignal = SIGHUP;  // the terminal is gone
    } else if (n > 0 && (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL))) {
      m.pendingSignal = SIGHUP;
    }
    if (n > 0 && childFd >= 0 && fds[2].revents != 0) return true;
    if (n > 0 && m.noticeFd >= 0 && fds[3].revents != 0) return false;  // afterWait reads it
  }
}

void HostBackend::bell() {
  if (!active_) return;
  int64_t t = monotonicNow();
  if (t - lastBell_ < kBellGap) return;
  lastBell_ = t;
  // Without this the bell would sound with the pitch and length of the last tone.
  if (toneChanged_) writeAll(out_, "\x1b[10]\x1b[11]");
  toneChanged_ = false;
  renderer_->beep();
}

void HostBackend::playTone(int hz, Micros length) {
  if (!active_ || hz <= 0) return;
  if (!linuxConsole_) {
    bell();
    return;
  }
  int64_t t = monotonicNow();
  if (t < toneUntil_) return;  // the console is still sounding the last one
  // A tone of 440 Hz for 500,000 microseconds is sent as pitch 440 and length 500. One of 10,000
  // lasts 10 ms but still blocks the next for 50 ms.
  int ms = static_cast<int>(std::clamp<Micros>(length / 1000, 1, 2000));
  writeAll(out_, "\x1b[10;" + std::to_string(std::min(hz, 20000)) + "]\x1b[11;" + std::to_string(ms) + "]\a");
  toneChanged_ = true;
  toneUntil_ = t + std::max<int64_t>(ms * 1000LL, kToneGap);
}

SystemFacts HostBackend::systemFacts(const Machine& m) {
  SystemFacts f = measureLinuxFacts(m);
  f.colour = !renderer_ || renderer_->colours() > 0;
  return f;
}

}  // namespace kelvor
