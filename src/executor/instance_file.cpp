#include "executor/instance_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "machine/dos_error.h"
#include "system/files.h"
#include "system/services.h"

namespace kelvor {

namespace {

constexpr int kDiskFull = 61;

int writeErrorOf(int err) { return err == ENOSPC || err == EDQUOT || err == EFBIG ? kDiskFull : dosErrorOf(err); }

// Whether the name still leads to the file that fd has open: a file deleted
// or replaced after it was opened belongs to nobody any more.
bool stillNamed(int fd, const std::string& host) {
  struct stat a {}, b {};
  return fstat(fd, &a) == 0 && stat(host.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Locks fd unless someone else holds it. A file system without locks lets
// everyone in, as it would without this scheme.
bool lockFree(int fd) {
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
  return errno != EWOULDBLOCK && errno != EINTR;
}

bool writeAll(int fd, std::string_view bytes, int& err) {
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      err = n < 0 ? errno : ENOSPC;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Gives `temp` the slot name unless that name exists already.
int linkNoReplace(const std::string& temp, const std::string& name) {
  if (link(temp.c_str(), name.c_str()) == 0) return 0;
  if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS) return errno;
  // File systems without hard links (FAT) can still rename without replacing.
  if (renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) == 0) return 0;
  return errno;
}

}  // namespace

HeldFile& HeldFile::operator=(HeldFile&& o) noexcept {
  if (this != &o) {
    if (lock >= 0) close(lock);
    dosName = std::move(o.dosName);
    lock = std::exchange(o.lock, -1);
  }
  return *this;
}

HeldFile::~HeldFile() {
  if (lock >= 0) close(lock);
}

std::string slotName(std::string_view dosName, int n) {
  std::string name(stripZero(dosName));
  if (n <= 0) return name;
  size_t fileStart = name.find_last_of("\\:");
  fileStart = fileStart == std::string::npos ? 0 : fileStart + 1;
  size_t dot = name.find('.', fileStart);
  if (dot == std::string::npos) dot = name.size();
  std::string number = std::to_string(n);
  size_t stem = std::min(dot - fileStart, 8 - std::min<size_t>(8, number.size()));
  return name.substr(0, fileStart + stem) + number + name.substr(dot);
}

int holdEmptyFile(Machine& m, std::string_view dosName, HeldFile& held) {
  held = HeldFile{};
  for (int n = 0, retries = 0; n < kInstanceSlots; ++n) {
    std::string dos = slotName(dosName, n);
    Resolved r = resolveDos(m.drives, dos);
    if (r.error != 0 && r.error != doserr::FileNotFound) return r.error;
    int fd = openCreating(r.host.string(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return dosErrorOf(errno);
    if (!lockFree(fd)) {
      close(fd);
      continue;
    }
    if (!stillNamed(fd, r.host.string())) {
      close(fd);
      if (++retries < kInstanceSlots) --n;  // the same slot again
      continue;
    }
    struct stat st {};
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ftruncate(fd, 0) != 0) {
      int err = errno;
      close(fd);
      return dosErrorOf(err);
    }
    held = HeldFile{dos, fd};
    return 0;
  }
  return 4;  // every slot in use: too many open files
}

int holdWrittenFile(Machine& m, std::string_view dosName, std::string_view bytes, HeldFile& held) {
  held = HeldFile{};
  Resolved first = resolveDos(m.drives, slotName(dosName, 0));
  if (first.error != 0 && first.error != doserr::FileNotFound) return first.error;
  // Written and locked under a name of its own, then given its slot name.
  std::string temp;
  int fd = -1;
  for (int attempt = 0; fd < 0; ++attempt) {
    temp = first.host.string() + ".new" + std::to_string(getpid()) + "-" + std::to_string(attempt);
    fd = openCreating(temp, O_RDWR | O_EXCL | O_CLOEXEC);
    if (fd < 0 && (errno != EEXIST || attempt > 1000)) return writeErrorOf(errno);
  }
  int err = 0;
  flock(fd, LOCK_EX | LOCK_NB);
  if (!writeAll(fd, bytes, err)) {
    unlink(temp.c_str());
    close(fd);
    return writeErrorOf(err);
  }
  for (int n = 0; n < kInstanceSlots; ++n) {
    std::string dos = slotName(dosName, n);
    Resolved r = resolveDos(m.drives, dos);
    if (r.exists) continue;
    err = linkNoReplace(temp, r.host.string());
    if (err == EEXIST) continue;
    unlink(temp.c_str());
    if (err != 0) break;
    held = HeldFile{dos, fd};
    return 0;
  }
  unlink(temp.c_str());
  close(fd);
  return err != 0 ? writeErrorOf(err) : 4;
}

void releaseFile(Machine& m, HeldFile& held, bool remove) {
  if (remove && !held.dosName.empty()) deleteFile(m, held.dosName);
  held = HeldFile{};
}

std::vector<HeldFile> leftOverFiles(Machine& m, std::string_view dosName) {
  std::vector<HeldFile> found;
  for (int n = 0; n < kInstanceSlots; ++n) {
    std::string dos = slotName(dosName, n);
    Resolved r = resolveDos(m.drives, dos);
    if (!r.exists) continue;
    int fd = open(r.host.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    if (lockFree(fd) && stillNamed(fd, r.host.string())) {
      found.push_back(HeldFile{dos, fd});
    } else {
      close(fd);
    }
  }
  return found;
}

}  // namespace kelvor
