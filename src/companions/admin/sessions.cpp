/*
 * Finds the Kelvors at work on the drive and lets an administrator list them, watch one or log one
 * off. A lock on the slot's state file tells whether its Kelvor runs; the file's contents tell
 * what it is doing. liveSessions takes a snapshot as LiveSlot values, and the text functions only
 * format that snapshot. The snapshot may be old by the time someone acts on it, so sendLogoff,
 * waitLoggedOff and watchSession compare its id with the record now in the slot. A logoff travels
 * the other way, through the slot's request file, and waitLoggedOff then needs the same snapshot
 * that sendLogoff was given.
 */
#include "companions/admin/sessions.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "console/date_text.h"
#include "executor/instance_file.h"
#include "machine/cp437.h"
#include "system/drive_files.h"
#include "system/files.h"

namespace kelvor::admin {

namespace {

// The most that readAll takes from one file; bytes past this size never reach the parser.
constexpr size_t kLongestFile = 65536;
constexpr int kReadTries = 100;  // a rewrite under way takes microseconds

std::string timeText(Micros t) {
  DateTime d = toDateTime(t);
  return dosDate(d) + " " + dosTime(d);
}

// Reads with pread at explicit offsets, so the descriptor's own position never matters and the
// same descriptor can be read again from the start. A read broken off by a signal is repeated; any
// other error ends the loop like the end of the file, and the caller gets the bytes read so far.
std::string readAll(int fd) {
  std::string bytes(kLongestFile, '\0');
  size_t got = 0;
  while (got < bytes.size()) {
    ssize_t n = pread(fd, bytes.data() + got, bytes.size() - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  bytes.resize(got);
  return bytes;
}

// The record in the file, read again while a rewrite is half done.
std::optional<LiveRecord> readRecord(int fd) {
  // The tries follow each other without a pause. When none of them parses, the caller gets
  // nothing, which it must not take to mean that the Kelvor has ended.
  for (int i = 0; i < kReadTries; ++i)
    if (std::optional<LiveRecord> r = parseLiveFile(readAll(fd))) return r;
  return std::nullopt;
}

// A slot's state or request file, reached through the drive's directories
// and no link: an ordinary file of that very name, or -1.
int openSlotFile(Machine& m, std::string_view dosName, int slot, int flags) {
  // O_NONBLOCK keeps the open from hanging when a FIFO lies under that name; the fstat below then
  // turns away whatever is not an ordinary file. On success the caller owns the descriptor and
  // must close it.
  Reached r = openDriveFile(m.drives, slotName(dosName, slot), flags | O_NONBLOCK);
  if (r.error || r.file.get() < 0) return -1;
  struct stat st {};
  if (fstat(r.file.get(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return r.file.release();
}

// Whether somebody still holds the file's lock: its Kelvor runs.
bool stillHeld(int fd) {
  // The probe asks for a shared lock, so two companions probing at the same moment do not take
  // each other for a running Kelvor. If the lock is granted, nobody holds an exclusive one, and it
  // is given back at once. Errors other than EWOULDBLOCK count as not held.
  if (flock(fd, LOCK_SH | LOCK_NB) == 0) {
    flock(fd, LOCK_UN);
    return false;
  }
  return errno == EWOULDBLOCK;
}

// The record of the Kelvor now in the slot, when it is still the one meant.
std::optional<LiveRecord> sameKelvor(Machine& m, const LiveSlot& s) {
  int fd = openSlotFile(m, kLiveFile, s.slot, O_RDONLY);
  if (fd < 0) return std::nullopt;
  std::optional<LiveRecord> r;
  if (stillHeld(fd)) r = readRecord(fd);
  close(fd);
  // A slot can be taken over by another Kelvor after the snapshot was made; only the id tells the
  // two apart.
  if (r && r->state.id != s.record.state.id) r.reset();
  return r;
}

// Hours are not wrapped into days: 3725 seconds give 1:02:05 and 90000 give 25:00:00. A negative
// span, as after the clock was set back, shows as 0:00:00.
std::string durationText(long long seconds) {
  if (seconds < 0) seconds = 0;
  char text[32];
  std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60, seconds % 60);
  return text;
}

// CP437 bytes as the terminal shows them: never a control character.
std::string shown(std::string_view cp437) {
  std::string out;
  for (char c : cp437) appendUtf8(out, cp437ToUnicode(static_cast<uint8_t>(c)));
  return out;
}

// Only lengthens: a longer text stays whole and pushes the columns after it to the right.
std::string padded(std::string s, size_t n) {
  if (s.size() < n) s.resize(n, ' ');
  return s;
}

// Quotes a field only when it holds a comma, a quote or a line feed, and doubles the quotes
// inside: a"b becomes "a""b".
std::string csvField(const std::string& s) {
  if (s.find_first_of(",\"\n") == std::string::npos) return s;
  std::string out = "\"";
  for (char c : s) out.append(c == '"' ? 2 : 1, c);
  return out + "\"";
}

// Escapes only the quote and the backslash. Control characters would break the JSON, so each
// caller passes its text through shown() first.
std::string jsonString(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// Who is there: the user, or the state of a Kelvor without one.
std::string whoText(const LiveState& s) {
  if (!s.user.empty()) return s.user;
  if (s.state == "password screen" || s.state == "saver" || s.state == "locked out") return s.state;
  return "-";
}

// The login time when there is one, otherwise the time in the record's since field.
std::string sinceText(const LiveState& s) { return s.login.empty() ? s.since : s.login; }

// Both times are compared as text in the form timeText makes; if secondsBetween gives no value,
// the program counts as running for 0 seconds.
long long programSeconds(const LiveState& s, Micros now) {
  return secondsBetween(s.programSince, timeText(now)).value_or(0);
}

}  // namespace

std::vector<LiveSlot> liveSessions(Machine& m) {
  std::vector<LiveSlot> all;
  // A slot that is held but whose record does not parse after all the tries is left out of the
  // list.
  forEachHeld(m, kLiveFile, [&all](int slot, int fd) {
    if (std::optional<LiveRecord> r = readRecord(fd)) all.push_back(LiveSlot{slot, std::move(*r)});
  });
  return all;
}

std::optional<LiveSlot> findSession(const std::vector<LiveSlot>& all, std::string_view word) {
  // One to three digits are taken as a slot number and never compared with terminals. The
  // comparison is by text, so "3" finds slot 3 but "03" finds nothing.
  bool number = !word.empty() && word.size() <= 3 && word.find_first_not_of("0123456789") == std::string_view::npos;
  for (const LiveSlot& s : all) {
    const std::string& t = s.record.state.terminal;
    if (number ? std::to_string(s.slot) == word
               : !t.empty() && (t == word || (t.rfind("/dev/", 0) == 0 && t.substr(5) == word)))
      return s;
  }
  return std::nullopt;
}

// The parts are joined only when present: state X, menu Y and program P running for 125 seconds
// give "X Y, P for 0:02:05".
std::string doingText(const LiveState& s, Micros now) {
  std::string text = s.state;
  if (!s.menu.empty()) text += " " + s.menu;
  if (!s.program.empty()) text += ", " + s.program + " for " + durationText(programSeconds(s, now));
  return text;
}

std::vector<std::string> whoLines(const std::vector<LiveSlot>& all, Micros now, ListFormat f) {
  std::vector<std::string> lines;
  if (f == ListFormat::Text)
    lines.push_back("SLOT TERMINAL     REMOTE          USER                      LEVEL SINCE               DOING");
  if (f == ListFormat::Csv) lines.push_back("slot,terminal,remote,user,level,state,since,menu,program,seconds");
  for (const LiveSlot& l : all) {
    const LiveState& s = l.record.state;
    if (f == ListFormat::Text) {
      char slot[16];
      std::snprintf(slot, sizeof slot, "%4d ", l.slot);
      // Padding comes before shown(), while one byte is still one character. After the change to
      // UTF-8 a character may take several bytes, and padding by size would put the columns out of
      // line.
      lines.push_back(slot + shown(padded(s.terminal.empty() ? "-" : s.terminal, 12) + " " +
                                   padded(s.remote.empty() ? "-" : s.remote, 15) + " " + padded(whoText(s), 25) + " " +
                                   padded(s.level.empty() ? "-" : s.level, 5) + " " + padded(sinceText(s), 19) + " " +
                                   doingText(s, now)));
    } else if (f == ListFormat::Csv) {
      std::string line = std::to_string(l.slot);
      for (const std::string* v : {&s.terminal, &s.remote, &s.user, &s.level, &s.state})
        line += "," + csvField(shown(*v));
      line += "," + csvField(shown(sinceText(s))) + "," + csvField(shown(s.menu)) + "," + csvField(shown(s.program));
      // Without a program the last field stays empty but its comma remains, so each row has the
      // ten fields of the heading. The JSON form below leaves programSeconds out instead.
      lines.push_back(line + "," + (s.program.empty() ? "" : std::to_string(programSeconds(s, now))));
    } else {
      std::string o = "{\"slot\":" + std::to_string(l.slot) + ",\"pid\":" + std::to_string(s.pid) +
                      ",\"terminal\":" + jsonString(shown(s.terminal)) + ",\"remote\":" + jsonString(shown(s.remote)) +
                      ",\"user\":" + jsonString(shown(s.user)) + ",\"level\":" + jsonString(shown(s.level)) +
                      ",\"state\":" + jsonString(shown(s.state)) + ",\"since\":" + jsonString(shown(sinceText(s))) +
                      ",\"menu\":" + jsonString(shown(s.menu)) + ",\"program\":" + jsonString(shown(s.program));
      if (!s.program.empty()) o += ",\"programSeconds\":" + std::to_string(programSeconds(s, now));
      lines.push_back(o + "}");
    }
  }
  return lines;
}

// The fixed columns take 4 + 8 + 1 + 20 + 1 + 2 = 36 characters, so the doing text starts at the
// 37th unless a longer terminal name pushes it on. The text stays in CP437, which lets the final
// cut to `width` count characters.
std::string sessionEntry(const LiveSlot& l, Micros now, size_t width) {
  const LiveState& s = l.record.state;
  std::string terminal = s.terminal.rfind("/dev/", 0) == 0 ? s.terminal.substr(5) : s.terminal;
  std::string text = padded(std::to_string(l.slot), 4) + padded(terminal.empty() ? "-" : terminal, 8) + " " +
                     padded(whoText(s).substr(0, 20), 20) + " " + padded(s.level.empty() ? "-" : s.level, 2) +
                     doingText(s, now);
  return text.substr(0, width);
}

std::string noSessionReason(const LiveState& s) {
  // A user's name alone is not enough: while the state is "logging off" the name may still be
  // there, and a second request would have nothing to end.
  if (!s.user.empty() && s.state != "logging off") return "";
  if (s.state == "logging off") return "its session is ending already";
  if (s.state == "password screen" || s.state == "saver" || s.state == "locked out")
    return "nobody is logged in there (" + s.state + ")";
  return "it runs without logins (security mode 0 or 1): there is no session to end";
}

std::string sendLogoff(Machine& m, const LiveSlot& s, std::string_view message) {
  // Checked just before writing, so that a request meant for a Kelvor that has ended is not put
  // before its successor in the slot. The id also goes into the request itself.
  if (!sameKelvor(m, s)) return "that Kelvor has ended";
  int fd = openSlotFile(m, kRequestFile, s.slot, O_WRONLY);
  if (fd < 0) return "cannot open its request file: " + std::string(std::strerror(errno));
  std::string bytes = logoffRequestBytes(LogoffRequest{s.record.state.id, logoffMessageText(message)});
  // The file is emptied first, since a request shorter than the one before it would otherwise
  // leave the old tail behind it.
  bool written = ftruncate(fd, 0) == 0 && writeAll(fd, bytes, 0);
  int err = errno;
  // Its closing is what wakes the Kelvor.
  if (close(fd) != 0 || !written) return "cannot write its request file: " + std::string(std::strerror(err));
  return "";
}

bool waitLoggedOff(Machine& m, const LiveSlot& s, int seconds) {
  constexpr long kLook = 50'000'000;  // nanoseconds
  // Looks every 50 milliseconds, so 5 seconds allow 100 looks. With 0 seconds it returns false
  // without looking.
  for (long waited = 0; waited < seconds * 1'000'000'000L; waited += kLook) {
    std::optional<LiveRecord> r = sameKelvor(m, s);
    // Three things count as logged off: the Kelvor is gone, its login time is no longer the
    // snapshot's (the session ended, and perhaps another began, between two looks), or it is
    // logging off now.
    if (!r || r->state.login != s.record.state.login || r->state.state == "logging off") return true;
    timespec pause{0, kLook};
    nanosleep(&pause, nullptr);
  }
  return false;
}

bool watchSession(Machine& m, const LiveSlot& s) {
  int fd = openSlotFile(m, kLiveFile, s.slot, O_RDONLY);
  if (fd < 0) return false;
  // Each rewrite of the file wakes this loop at once; without inotify (a
  // file system that has none) it looks ten times a second.
  int notify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  // The watch is set through the open descriptor, so it follows the very file that is read and
  // locked here, even if the name comes to mean another file.
  std::string self = "/proc/self/fd/" + std::to_string(fd);
  if (notify >= 0 && inotify_add_watch(notify, self.c_str(), IN_MODIFY | IN_ATTRIB | IN_DELETE_SELF) < 0) {
    close(notify);
    notify = -1;
  }
  bool changed = true;
  // Whatever way the watch ends (a signal, too), the descriptors and the hooks go with it.
  struct Hooked {
    Machine& m;
    int fd, notify;
    ~Hooked() {
      // The machine lets go of the hooks before the descriptors close; otherwise it would keep a
      // number that may soon belong to another file, and a callback that refers to a local
      // variable of this function.
      m.noticeFd = -1;
      m.afterWait = nullptr;
      if (notify >= 0) close(notify);
      close(fd);
    }
  } hooked{m, fd, notify};
  m.noticeFd = notify;
  m.afterWait = [&changed, notify] {
    char events[4096];
    while (notify >= 0 && read(notify, events, sizeof events) > 0) changed = true;
  };
  // Giving up a lock raises no inotify event, so even with a working watch the file is looked at
  // about once a second to notice that the Kelvor ended.
  const Micros look = notify >= 0 ? kSecond : kSecond / 10;
  bool alive = true;
  Micros lookedAt = m.now();
  for (;;) {
    if (changed || m.now() - lookedAt >= look) {
      changed = false;
      lookedAt = m.now();
      alive = stillHeld(fd);
      std::optional<LiveRecord> r = alive ? readRecord(fd) : std::nullopt;
      if (!alive || (r && r->state.id != s.record.state.id)) {
        alive = false;
        break;
      }
      // A held file without a readable record leaves the last screen standing until the next look.
      if (r) {
        m.video.pages[0] = r->screen;
        m.video.row = r->state.cursorRow;
        m.video.col = r->state.cursorCol;
        m.video.cursorStart = static_cast<uint8_t>(r->state.cursorStart);
        m.video.cursorEnd = static_cast<uint8_t>(r->state.cursorEnd);
      }
    }
    bool leave = false;
    // Takes all waiting keys even after q or Esc, so none of them is left for the screen that
    // follows.
    while (m.keyWaiting()) {
      KeyCode k = m.takeKey();
      leave = leave || k == 'q' || k == 'Q' || k == 27;
    }
    if (leave) break;
    m.idle(m.now() + look);
  }
  return alive;
}

}  // namespace kelvor::admin
