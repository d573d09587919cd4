/*
 * Keeps refused passwords as fixed 84-byte records in one file shared by all Kelvors on the drive,
 * found by a blank-padded key. Readers take a shared lock and get a copy; changes go through
 * updateAttempts, which holds the exclusive lock from reading to writing, so that parallel logins
 * cannot lose each other's count. What a record means depends on the time: refusalsInForce and
 * darkSecondsLeft judge it at each look, so stale records need no cleaning up.
 */
#include "session/login_attempts.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "console/date_text.h"
#include "machine/dos_error.h"
#include "system/files.h"

namespace kelvor {

namespace {

constexpr int kTimeWidth = 19;  // MM-DD-YYYY HH:MM:SS

// Zero stands for no time and is stored as 19 blanks, which keeps the later columns in place;
// parseTime turns them back into 0.
std::string timeField(Micros t) {
  if (t <= 0) return std::string(kTimeWidth, ' ');
  DateTime d = toDateTime(t);
  return dosDate(d) + " " + dosTime(d);
}

// Does not check the length: the caller must pass at least at + n characters.
bool digits(std::string_view s, size_t at, size_t n, int& value) {
  value = 0;
  for (size_t i = at; i < at + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    value = value * 10 + (s[i] - '0');
  }
  return true;
}

std::optional<Micros> parseTime(std::string_view s) {
  if (s == std::string(kTimeWidth, ' ')) return Micros{0};
  int mo, d, y, h, mi, sec;
  if (!digits(s, 0, 2, mo) || s[2] != '-' || !digits(s, 3, 2, d) || s[5] != '-' || !digits(s, 6, 4, y) ||
      s[10] != ' ' || !digits(s, 11, 2, h) || s[13] != ':' || !digits(s, 14, 2, mi) || s[16] != ':' ||
      !digits(s, 17, 2, sec))
    return std::nullopt;
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || y < 1980 || h > 23 || mi > 59 || sec > 59) return std::nullopt;
  return fromDateTime(y, mo, d, h, mi, sec);
}

// The record holds no fractions. Rounding down also keeps an end 65 s from now within
// kLockoutBound; rounded up, it would be ignored by darkSecondsLeft.
Micros wholeSecond(Micros t) { return t - t % kSecond; }

std::string readAllOrEnd(int fd) {
  std::string data;
  if (!readAll(fd, data)) fatalDos(dosErrorOf(errno));
  return data;
}

// The index of the terminal's record among the whole records of `data`, or
// the index a new one goes to.
size_t recordIndex(std::string_view data, std::string_view key, bool& found) {
  // The division leaves out a torn record at the end: 200 bytes hold 2 whole ones, so a new key
  // gets index 2 and is written at byte 168, over the remainder.
  size_t count = data.size() / kAttemptsRecordLength;
  for (size_t i = 0; i < count; ++i) {
    if (data.substr(i * kAttemptsRecordLength, kTerminalWidth) == key) {
      found = true;
      return i;
    }
  }
  found = false;
  return count;
}

Attempts recordOf(std::string_view data, std::string_view terminal) {
  std::string key = field(terminal, kTerminalWidth);
  bool found = false;
  size_t i = recordIndex(data, key, found);
  if (found) {
    // A record that does not parse counts as an empty one. Its index stays the same, so the next
    // update overwrites it in place.
    if (std::optional<Attempts> a = parseAttemptsRecord(data.substr(i * kAttemptsRecordLength, kAttemptsRecordLength)))
      return *a;
  }
  Attempts a;
  a.terminal = key;
  return a;
}

// Changes the terminal's record under an exclusive lock and writes it back
// in place, in one write: other Kelvors read it under a shared lock, so
// none sees half of it.
template <typename Change>
void updateAttempts(Machine& m, std::string_view terminal, Change change) {
  Reached f = lockDriveFile(m.drives, kAttemptsFile, O_RDWR | O_CREAT, true);
  if (f.error == doserr::PathNotFound || f.error == doserr::InvalidDrive) fatalDos(doserr::PathNotFound);
  if (!f.file.valid()) fatalDos(f.sysError ? dosErrorOf(f.sysError) : f.error);
  std::string data = readAllOrEnd(f.file.get());
  std::string key = field(terminal, kTerminalWidth);
  bool found = false;
  // The slot is chosen before `change` runs, so `change` must leave a.terminal alone, or this slot
  // ends up under another key.
  size_t i = recordIndex(data, key, found);
  Attempts a = recordOf(data, terminal);
  change(a);
  std::string record = attemptsRecord(a);
  bool ok = writeAll(f.file.get(), record, static_cast<off_t>(i * kAttemptsRecordLength));
  // Saved first, as the unlock may set errno itself.
  int err = errno;
  lockFile(f.file.get(), LOCK_UN);
  if (!ok) fatalDos(dosErrorOf(err));
}

Attempts readAttempts(Machine& m, std::string_view terminal) {
  Attempts none;
  none.terminal = field(terminal, kTerminalWidth);
  Reached f = openDriveFile(m.drives, kAttemptsFile, O_RDONLY);
  if (!f.file.valid()) {
    if (!f.sysError) return none;
    fatalDos(dosErrorOf(f.sysError));
  }
  lockFile(f.file.get(), LOCK_SH);
  std::string data = readAllOrEnd(f.file.get());
  lockFile(f.file.get(), LOCK_UN);
  return recordOf(data, terminal);
}

}  // namespace

std::string loginTerminal(const Machine& m) { return m.backend.terminalName(m); }

std::string loginKey(std::string_view terminal, std::string_view address) {
  std::string text(address);
  unsigned char bytes[16] = {};
  char canonical[INET6_ADDRSTRLEN] = {};
  if (inet_pton(AF_INET, text.c_str(), bytes) == 1) {
    inet_ntop(AF_INET, bytes, canonical, sizeof canonical);
    return std::string("addr ") + canonical;
  }
  // Text that is no address, the empty one included, leaves the terminal as the key.
  if (inet_pton(AF_INET6, text.c_str(), bytes) != 1) return std::string(terminal);
  static const unsigned char mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  // An IPv4 client seen through an IPv6 socket has this prefix and gets its plain IPv4 key.
  // Without this step the /64 below would clear its address and put all such clients under one
  // key.
  if (std::equal(mapped, mapped + 12, bytes)) {
    inet_ntop(AF_INET, bytes + 12, canonical, sizeof canonical);
    return std::string("addr ") + canonical;
  }
  std::fill(bytes + 8, bytes + 16, 0);
  inet_ntop(AF_INET6, bytes, canonical, sizeof canonical);
  return std::string("addr ") + canonical + "/64";
}

std::string attemptsRecord(const Attempts& a) {
  // 40 + 1 + 1 + 1 + 19 + 1 + 19 + 2 = 84 bytes; the clamp holds the count to one digit, so no
  // value shifts the columns.
  return field(a.terminal, kTerminalWidth) + " " + static_cast<char>('0' + std::clamp(a.refusals, 0, 9)) + " " +
         timeField(a.lastRefusal) + " " + timeField(a.darkUntil) + "\r\n";
}

std::optional<Attempts> parseAttemptsRecord(std::string_view r) {
  if (r.size() != static_cast<size_t>(kAttemptsRecordLength)) return std::nullopt;
  if (r[40] != ' ' || r[42] != ' ' || r[62] != ' ' || r.substr(82) != "\r\n") return std::nullopt;
  // A third refusal is stored as 0 with a dark period, so a valid count ends at 2.
  if (r[41] < '0' || r[41] > '2') return std::nullopt;
  std::optional<Micros> last = parseTime(r.substr(43, kTimeWidth));
  std::optional<Micros> dark = parseTime(r.substr(63, kTimeWidth));
  if (!last || !dark) return std::nullopt;
  return Attempts{std::string(r.substr(0, kTerminalWidth)), r[41] - '0', *last, *dark};
}

int refusalsInForce(const Attempts& a, Micros now) {
  if (a.refusals <= 0 || a.lastRefusal <= 0) return 0;
  Micros since = now - a.lastRefusal;
  // A refusal "in the future" is a clock set back: it counts as just now,
  // within the same bound.
  if (since > kRefusalsKept || since < -kRefusalsKept) return 0;
  // The cap keeps countRefusal's answer at 3 or less.
  return std::min(a.refusals, 2);
}

int darkSecondsLeft(const Attempts& a, Micros now) {
  if (a.darkUntil <= 0) return 0;
  Micros left = a.darkUntil - now;
  if (left <= 0 || left > kLockoutBound) return 0;
  // Rounded down: 29.6 s left give 29, and less than a second counts as over.
  return static_cast<int>(left / kSecond);
}

LoginState loginState(Machine& m, std::string_view terminal) {
  Attempts a = readAttempts(m, terminal);
  Micros now = m.backend.timeOfDay();
  return LoginState{refusalsInForce(a, now), darkSecondsLeft(a, now)};
}

int countRefusal(Machine& m, std::string_view terminal) {
  Micros now = wholeSecond(m.backend.timeOfDay());
  int refusals = 0;
  updateAttempts(m, terminal, [&](Attempts& a) {
    refusals = refusalsInForce(a, now) + 1;
    // Two refusals in force make 3: the count restarts and the terminal is dark for 65 s from now,
    // even if this Kelvor ends during the alarm. Two refusals six minutes old make only 1.
    if (refusals >= 3) {
      a.refusals = 0;
      a.lastRefusal = 0;
      a.darkUntil = now + kLockoutBound;
    } else {
      a.refusals = refusals;
      a.lastRefusal = now;
    }
  });
  return refusals;
}

void markDark(Machine& m, std::string_view terminal, int seconds) {
  Micros now = wholeSecond(m.backend.timeOfDay());
  // Replaces the stored end, whether earlier or later. More than 65 seconds would not count until
  // the rest came within kLockoutBound.
  updateAttempts(m, terminal, [&](Attempts& a) { a.darkUntil = now + Micros{seconds} * kSecond; });
}

void clearRefusals(Machine& m, std::string_view terminal) {
  Attempts a = readAttempts(m, terminal);
  if (a.refusals == 0 && a.lastRefusal == 0) return;  // nothing to give back: the file is left alone
  // darkUntil stays, so giving attempts back does not shorten a dark period.
  updateAttempts(m, terminal, [](Attempts& b) {
    b.refusals = 0;
    b.lastRefusal = 0;
  });
}

void changeAttempts(Machine& m, std::string_view terminal, const std::function<void(Attempts&)>& change) {
  updateAttempts(m, terminal, change);
}

}  // namespace kelvor
