#include "app/live_board.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "console/date_text.h"
#include "session/login.h"
#include "session/login_attempts.h"
#include "session/syslog_records.h"
#include "system/drive_files.h"
#include "system/files.h"
#include "system/services.h"

namespace kelvor {

namespace {

constexpr size_t kLongestRequest = 1024;

std::string timeText(Micros t) {
  DateTime d = toDateTime(t);
  return dosDate(d) + " " + dosTime(d);
}

std::string newId() {
  unsigned char bytes[8] = {};
  if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
    Micros t = 0;  // no randomness to be had: the pid and the clock still tell two runs apart
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    t = static_cast<Micros>(ts.tv_sec) * kSecond + ts.tv_nsec / 1000 + (static_cast<Micros>(getpid()) << 40);
    for (unsigned char& b : bytes) b = static_cast<unsigned char>(t), t >>= 8;
  }
  std::string id;
  char hex[3];
  for (unsigned char b : bytes) {
    std::snprintf(hex, sizeof hex, "%02x", b);
    id += hex;
  }
  return id;
}

// The request file of the state file's slot: an ordinary file of that very
// name, made when absent, emptied of what a Kelvor before this one was sent.
int openRequest(int dirFd, const std::string& name) {
  int fd = openIn(dirFd, name, O_RDWR | O_CREAT | O_NONBLOCK | O_CLOEXEC);
  struct stat st {};
  if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ftruncate(fd, 0) != 0)) {
    close(fd);
    fd = -1;
  }
  return fd;
}

}  // namespace

LiveBoard::LiveBoard(Kelvor& k, const MenuState& menu) : k_(k), menu_(menu) {
  Machine& m = k.m;
  // The files of Kelvors that are gone: their screens are nobody's to read any more.
  forEachLeftOver(m, kLiveFile, [&m](HeldFile& gone) {
    deleteFile(m, slotName(kRequestFile, gone.slot));
    releaseFile(m, gone, true);
  });
  if (holdEmptyFile(m, kLiveFile, held_) != 0) return;
  std::string dos = slotName(kRequestFile, held_.slot);
  // Beside the state file, in the very directory its slot was taken in.
  request_ = openRequest(held_.dir.get(), dos.substr(dos.find_last_of('\\') + 1));
  if (request_ >= 0) {
    notify_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    std::string self = "/proc/self/fd/" + std::to_string(request_);  // the very file opened, whatever its name
    if (notify_ >= 0 && inotify_add_watch(notify_, self.c_str(), IN_CLOSE_WRITE) < 0) {
      close(notify_);
      notify_ = -1;
    }
  }
  id_ = newId();
  started_ = timeText(m.backend.timeOfDay());
  m.noticeFd = notify_;
  m.afterWait = [this] { takeRequest(); };
  m.framePresented = [this] { publish(); };
  publish();
}

LiveBoard::~LiveBoard() {
  Machine& m = k_.m;
  m.noticeFd = -1;
  m.afterWait = nullptr;
  m.framePresented = nullptr;
  if (notify_ >= 0) close(notify_);
  if (request_ >= 0) close(request_);
  if (held_.lock < 0) return;
  // Both go while the slot is still held, so that no new holder loses its own.
  if (stillNamed(held_) && request_ >= 0) deleteFile(m, slotName(kRequestFile, held_.slot));
  releaseFile(m, held_, true);
}

LiveState LiveBoard::state() const {
  const Machine& m = k_.m;
  LiveState s;
  s.id = id_;
  s.pid = static_cast<long>(getpid());
  s.started = started_;
  s.terminal = loginTerminal(m);
  s.remote = remoteAddress(m.env);
  s.state = k_.activity.state.empty() ? "starting" : k_.activity.state;
  s.since = timeText(k_.activity.since);
  if (sessionOpen(k_)) {
    s.user = trimRight(k_.session.userName);
    s.level = k_.session.userLevel;
    s.login = k_.session.loginDate + " " + k_.session.loginTime;
  }
  if (s.state == "menu") s.menu = menu_.menuPath;
  if (!m.childProgram.empty()) {
    s.program = m.childProgram;
    s.programSince = timeText(m.childSince);
  }
  s.cursorRow = m.video.row;
  s.cursorCol = m.video.col;
  s.cursorStart = m.video.cursorStart;
  s.cursorEnd = m.video.cursorEnd;
  return s;
}

void LiveBoard::publish() {
  if (held_.lock < 0) return;
  std::string bytes = liveFileBytes(state(), k_.m.video.pages[0]);
  if (bytes == written_) return;
  // Rewritten in place: the name and the directory stay as they are, so
  // that no other Kelvor reads the directory again for it. A reader that
  // meets a rewrite half done sees its checksum wrong and reads again.
  if (!writeAll(held_.lock, bytes, 0)) return;
  if (bytes.size() < written_.size() && ftruncate(held_.lock, static_cast<off_t>(bytes.size())) != 0) return;
  written_ = std::move(bytes);
}

void LiveBoard::takeRequest() {
  if (notify_ >= 0) {
    char events[4096];
    while (read(notify_, events, sizeof events) > 0) {
    }
  }
  struct stat st {};
  if (request_ < 0 || fstat(request_, &st) != 0 || st.st_size == 0) return;
  char text[kLongestRequest];
  ssize_t n = pread(request_, text, sizeof text, 0);
  if (n <= 0) return;
  // A request still being written is read again at the next wake.
  std::optional<LogoffRequest> r = parseLogoffRequest(std::string_view(text, static_cast<size_t>(n)));
  if (!r) return;
  if (ftruncate(request_, 0) != 0) return;
  // Meant for this run of Kelvor, and a session to end.
  if (r->id != id_ || !sessionOpen(k_) || k_.activity.state == "logging off") return;
  k_.logoffMessage = r->message;
  k_.m.logoffRequested = true;
  publish();
}

}  // namespace kelvor
