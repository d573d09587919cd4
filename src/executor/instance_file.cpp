#include "executor/instance_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <unordered_map>
#include <vector>

#include "machine/dos_error.h"
#include "system/drive_files.h"

namespace kelvor {

namespace {

std::vector<int> heldLocks;  // of every HeldFile of this process

// Where the slots of a name lie: their directory, reached once for all of them.
struct Slots {
  std::string dosName;  // slot 0's, without its zero
  Descriptor dir;       // the directory (O_PATH)
  std::string host;     // its host path, for forgetListing only
  int error = 0;        // DOS error when there is no such directory
  size_t fileStart = 0;
  std::string dos(int n) const { return slotName(dosName, n); }
  std::string name(int n) const { return dos(n).substr(fileStart); }
  std::string hostOf(int n) const { return host + "/" + name(n); }
};

// --- The file access of the scheme, kept to these few calls. ---

Slots slotsOf(Machine& m, std::string_view dosName) {
  Slots s;
  s.dosName = std::string(stripZero(dosName));
  size_t cut = s.dosName.find_last_of("\\/:");
  s.fileStart = cut == std::string::npos ? 0 : cut + 1;
  // "C:\KELVOR\", "C:\" or "C:": the separator stays, so a root stays the root.
  // C:\KELVOR and what is in it are reached through no link.
  Reached r = reachDos(m.drives, s.dosName.substr(0, s.fileStart), O_PATH | O_DIRECTORY, Reach::Data);
  struct stat st {};
  if (r.error == doserr::InvalidDrive) {
    s.error = r.error;
  } else if (r.error != 0 || !r.file.valid() || ::fstat(r.file.get(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    s.error = doserr::PathNotFound;
  } else {
    s.dir = std::move(r.file);
    s.host = r.host.string();
  }
  return s;
}

// Opens a slot's file in the held directory. Only an ordinary file of that
// very name will do: a link, a directory or a device there is nobody's slot
// file, and a pipe never blocks the open. -1 and errno otherwise (EEXIST:
// something else has the name).
int openSlot(int dirFd, const std::string& name, int flags) {
  int fd = openIn(dirFd, name, flags | O_NONBLOCK);
  struct stat st {};
  if (fd < 0) {
    int err = errno;
    errno = (flags & O_CREAT) && ::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 ? EEXIST : err;
    return -1;
  }
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    errno = EEXIST;
    return -1;
  }
  return fd;
}

bool sameFile(int fd, int dirFd, const std::string& name) {
  struct stat a {
  }, b{};
  return ::fstat(fd, &a) == 0 && ::fstatat(dirFd, name.c_str(), &b, AT_SYMLINK_NOFOLLOW) == 0 && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino;
}

// The names in the held directory, from one listing of it.
std::vector<std::string> namesIn(int dirFd) {
  std::vector<std::string> names;
  int fd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return names;
  DIR* d = ::fdopendir(fd);
  if (!d) {
    ::close(fd);
    return names;
  }
  while (const dirent* e = ::readdir(d)) names.emplace_back(e->d_name);
  ::closedir(d);
  return names;
}

// A HeldFile of slot n, with a directory descriptor of its own.
HeldFile heldSlot(const Slots& s, int n, int fd) {
  return HeldFile{s.dos(n), Descriptor(::fcntl(s.dir.get(), F_DUPFD_CLOEXEC, 0)), s.name(n), s.hostOf(n), fd, n};
}

// The slots whose files the directory lists, lowest first.
std::vector<int> slotsListed(const Slots& s) {
  std::unordered_map<std::string, int> slotOf;
  for (int n = kInstanceSlots - 1; n >= 0; --n) slotOf[s.name(n)] = n;  // the lowest on a clash
  std::vector<int> found;
  for (const std::string& name : namesIn(s.dir.get()))
    if (auto it = slotOf.find(name); it != slotOf.end()) found.push_back(it->second);
  std::sort(found.begin(), found.end());
  return found;
}

bool writeWhole(int fd, std::string_view bytes, int& err) {
  errno = 0;
  if (writeAll(fd, bytes, 0)) return true;
  err = errno != 0 ? errno : ENOSPC;
  return false;
}

// --- The scheme. ---

// Locks fd unless someone else holds it. A file system without locks lets
// everyone in, as it would without this scheme; a lock refused for another
// reason (NFS takes an exclusive one only on a file open for writing) may be
// someone's, and is left alone.
bool lockFree(int fd) {
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
  return errno == ENOLCK || errno == EOPNOTSUPP;
}

enum class Take { Taken, Busy, Again, Failed };

// Slot n's file, made when absent, if nobody holds it: fd open and locked.
Take takeSlot(const Slots& s, int n, int& fd, int& err) {
  std::string name = s.name(n);
  fd = openSlot(s.dir.get(), name, O_RDWR | O_CREAT);
  if (fd < 0) {
    err = errno;
    return err == EEXIST ? Take::Busy : Take::Failed;
  }
  if (!lockFree(fd)) {
    close(fd);
    return Take::Busy;
  }
  // Deleted by its last holder (or by a sweep) between the open and the lock.
  if (!sameFile(fd, s.dir.get(), name)) {
    close(fd);
    return Take::Again;
  }
  return Take::Taken;
}

// The first slot that `fits` keeps: it answers 0 to keep the file it is
// given, -1 to pass it over, or a DOS error that ends the take (the file is
// then deleted). 0, kNoFreeSlot or that error.
int holdFirst(Machine& m, std::string_view dosName, HeldFile& held, const std::function<int(int fd)>& fits) {
  held = HeldFile{};
  Slots s = slotsOf(m, dosName);
  if (s.error) return s.error;
  for (int n = 0, retries = 0; n < kInstanceSlots; ++n) {
    int fd = -1, err = 0;
    switch (takeSlot(s, n, fd, err)) {
      case Take::Busy: continue;
      case Take::Again:
        if (++retries < kInstanceSlots) --n;  // the same slot again
        continue;
      case Take::Failed: return dosErrorOf(err);
      case Take::Taken: break;
    }
    forgetListing(m.drives, s.hostOf(n));
    HeldFile taken = heldSlot(s, n, fd);
    int fit = fits(fd);
    if (fit > 0) {
      releaseFile(m, taken, true);
      return fit;
    }
    if (fit == 0) {
      held = std::move(taken);
      return 0;
    }
  }
  return kNoFreeSlot;
}

}  // namespace

namespace {

void closeLock(int& fd) {
  if (fd < 0) return;
  heldLocks.erase(std::remove(heldLocks.begin(), heldLocks.end(), fd), heldLocks.end());
  ::close(fd);
  fd = -1;
}

}  // namespace

HeldFile::HeldFile(std::string dos, Descriptor in, std::string file, std::string path, int fd, int n)
    : dosName(std::move(dos)), dir(std::move(in)), name(std::move(file)), host(std::move(path)), lock(fd), slot(n) {
  if (lock >= 0) heldLocks.push_back(lock);
}

HeldFile& HeldFile::operator=(HeldFile&& o) noexcept {
  if (this != &o) {
    closeLock(lock);
    dosName = std::move(o.dosName);
    dir = std::move(o.dir);
    name = std::move(o.name);
    host = std::move(o.host);
    lock = std::exchange(o.lock, -1);
    slot = o.slot;
  }
  return *this;
}

HeldFile::~HeldFile() { closeLock(lock); }

std::vector<int> heldFileLocks() { return heldLocks; }

std::string slotName(std::string_view dosName, int n) {
  std::string name(stripZero(dosName));
  if (n <= 0) return name;
  size_t fileStart = name.find_last_of("\\/:");
  fileStart = fileStart == std::string::npos ? 0 : fileStart + 1;
  size_t dot = name.find('.', fileStart);
  if (dot == std::string::npos) dot = name.size();
  std::string number = std::to_string(n);
  size_t stem = std::min(dot - fileStart, 8 - std::min<size_t>(8, number.size()));
  return name.substr(0, fileStart + stem) + number + name.substr(dot);
}

int holdEmptyFile(Machine& m, std::string_view dosName, HeldFile& held) {
  return holdFirst(m, dosName, held, [](int fd) { return ftruncate(fd, 0) == 0 ? 0 : dosErrorOf(errno); });
}

int holdWrittenFile(Machine& m, std::string_view dosName, std::string_view bytes, HeldFile& held) {
  return holdFirst(m, dosName, held, [bytes](int fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0 || st.st_size > 0) return -1;  // a left-over one: not to be written over
    int err = 0;
    return writeWhole(fd, bytes, err) ? 0 : dosErrorOf(err);
  });
}

bool stillNamed(const HeldFile& held) {
  return held.lock >= 0 && held.dir.valid() && sameFile(held.lock, held.dir.get(), held.name);
}

void releaseFile(Machine& m, HeldFile& held, bool remove) {
  // Nobody else removes or replaces a file while its lock is held.
  if (remove && stillNamed(held) && ::unlinkat(held.dir.get(), held.name.c_str(), 0) == 0)
    forgetListing(m.drives, held.host);
  held = HeldFile{};
}

void forEachLeftOver(Machine& m, std::string_view dosName, const std::function<void(HeldFile&)>& use) {
  Slots s = slotsOf(m, dosName);
  if (s.error) return;
  for (int n : slotsListed(s)) {
    // For writing where it may be, so that the lock reaches an NFS server.
    int fd = openSlot(s.dir.get(), s.name(n), O_RDWR);
    if (fd < 0 && errno == EACCES) fd = openSlot(s.dir.get(), s.name(n), O_RDONLY);
    if (fd < 0) continue;
    HeldFile held = heldSlot(s, n, fd);
    if (!lockFree(fd) || !stillNamed(held)) continue;
    use(held);
    releaseFile(m, held, false);
  }
}

void forEachHeld(Machine& m, std::string_view dosName, const std::function<void(int slot, int fd)>& use) {
  Slots s = slotsOf(m, dosName);
  if (s.error) return;
  for (int n : slotsListed(s)) {
    int fd = openSlot(s.dir.get(), s.name(n), O_RDONLY);
    if (fd < 0) continue;
    bool held = flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    if (held) use(n, fd);
    ::close(fd);  // and with it a lock taken
  }
}

void removeLeftOverFiles(Machine& m, std::string_view dosName) {
  forEachLeftOver(m, dosName, [&m](HeldFile& held) { releaseFile(m, held, true); });
}

}  // namespace kelvor
