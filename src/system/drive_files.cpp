#include "system/drive_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>  // renameat2

namespace kelvor {

std::function<void(const std::string& step)> fileStepsForTests;

namespace {

void step(const std::string& what) {
  if (fileStepsForTests) fileStepsForTests(what);
}

bool sameFile(int a, int b) {
  struct stat x {
  }, y{};
  return ::fstat(a, &x) == 0 && ::fstat(b, &y) == 0 && x.st_dev == y.st_dev && x.st_ino == y.st_ino;
}

}  // namespace

mode_t createdMode(mode_t umask, bool groupMode, bool directory) {
  mode_t most = directory ? kDirectoryMode : kFileMode;
  if (groupMode) return directory ? (most | S_ISGID) : most;
  return most & ~umask;
}

bool groupModeAt(int dirFd) {
  if (::getegid() != ::getgid()) return true;
  struct stat st {};
  return ::fstat(dirFd, &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISGID) != 0;
}

Reached openDriveFile(const Drives& d, std::string_view dosName, int flags) {
  Reached r = reachDos(d, dosName, flags, Reach::Data, kFileMode);
  if (r.created) {
    // Only a new file gets its mode set: an administrator's choice for an old one stays.
    if (groupModeAt(r.dir.get()) && ::fchmod(r.file.get(), kFileMode) != 0) {
      // a file system without modes: nothing to set
    }
    forgetListing(d, r.host);
  }
  return r;
}

bool lockFile(int fd, int how) {
  while (::flock(fd, how) != 0)
    if (errno != EINTR) return false;
  return true;
}

int openIn(int dirFd, const std::string& name, int flags) {
  flags |= O_NOFOLLOW | O_CLOEXEC | O_NOCTTY;
  if (!(flags & O_CREAT)) return ::openat(dirFd, name.c_str(), flags);
  // O_EXCL tells a file made now from one that was there: an administrator's
  // choice of mode for an old one stays.
  for (int attempt = 0; attempt < 8; ++attempt) {
    int fd = ::openat(dirFd, name.c_str(), flags | O_EXCL, kFileMode);
    if (fd >= 0) {
      if (groupModeAt(dirFd) && ::fchmod(fd, kFileMode) != 0) {
        // a file system without modes: nothing to set
      }
      return fd;
    }
    if (errno != EEXIST || (flags & O_EXCL) != 0) return -1;
    fd = ::openat(dirFd, name.c_str(), flags & ~O_CREAT);
    if (fd >= 0 || errno != ENOENT) return fd;
    // removed in between: make it again
  }
  errno = ENOENT;
  return -1;
}

Reached lockDriveFile(const Drives& d, std::string_view dosName, int flags, bool exclusive) {
  for (;;) {
    Reached r = openDriveFile(d, dosName, flags);
    if (!r.file.valid()) return r;
    if (!lockFile(r.file.get(), exclusive ? LOCK_EX : LOCK_SH)) {
      r.sysError = errno;
      r.error = doserr::AccessDenied;
      r.file.reset();
      return r;
    }
    Reached now = reachDos(d, dosName, O_PATH, Reach::Data);
    if (now.file.valid() && sameFile(now.file.get(), r.file.get())) return r;
  }
}

bool writeAll(int fd, std::string_view data, off_t at) {
  while (!data.empty()) {
    ssize_t n = ::pwrite(fd, data.data(), data.size(), at);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = ENOSPC;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<size_t>(n));
    at += n;
  }
  return true;
}

bool readAll(int fd, std::string& out) {
  out.clear();
  char buf[65536];
  for (off_t at = 0;;) {
    ssize_t n = ::pread(fd, buf, sizeof buf, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    out.append(buf, static_cast<size_t>(n));
    at += n;
  }
}

bool appendLocked(int fd, std::string_view record, Rounding r) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  const off_t length = static_cast<off_t>(record.size());
  off_t count = st.st_size <= 0 ? 0 : r == Rounding::Down ? st.st_size / length : (st.st_size + length / 2) / length;
  return writeAll(fd, record, count * length);
}

bool replaceIn(int dirFd, const std::string& name, std::string_view data) {
  const std::string tmp = name + ".new" + std::to_string(::getpid());
  ::unlinkat(dirFd, tmp.c_str(), 0);  // left by a run of this number that was killed
  int fd = ::openat(dirFd, tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kFileMode);
  if (fd < 0) return false;
  if (groupModeAt(dirFd) && ::fchmod(fd, kFileMode) != 0) {
    // a file system without modes: nothing to set
  }
  step("write " + tmp);
  bool ok = writeAll(fd, data, 0);
  if (ok) {
    step("fsync " + tmp);
    ok = ::fsync(fd) == 0;
  }
  int err = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (ok) {
    step("rename " + tmp + " " + name);
    ok = ::renameat(dirFd, tmp.c_str(), dirFd, name.c_str()) == 0;
    err = errno;
  }
  if (!ok) {
    ::unlinkat(dirFd, tmp.c_str(), 0);
    errno = err;
    return false;
  }
  // The new name is lasting only once the directory is on the disk.
  step("fsync directory");
  int dir = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    if (::fsync(dir) != 0) {
      // a file system that syncs no directories: the rename is all there is
    }
    ::close(dir);
  }
  return true;
}

int makeDirectoryIn(int dirFd, const std::string& name) {
  if (::mkdirat(dirFd, name.c_str(), kDirectoryMode) != 0) return -1;
  if (groupModeAt(dirFd)) {
    int fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
      ::fchmod(fd, kDirectoryMode | S_ISGID);
      ::close(fd);
    }
  }
  return 0;
}

int makeProgramDirectoryIn(int dirFd, const std::string& name) {
  if (::mkdirat(dirFd, name.c_str(), kProgramMode) != 0) return -1;
  int fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -1;
  int ok = ::fchmod(fd, kProgramMode);
  int err = errno;
  ::close(fd);
  errno = err;
  return ok;
}

bool placeProgramIn(int dirFd, const std::string& name, std::string_view data) {
  const std::string tmp = name + ".new" + std::to_string(::getpid());
  ::unlinkat(dirFd, tmp.c_str(), 0);  // left by a run of this number that was killed
  int fd = ::openat(dirFd, tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = ::fchmod(fd, kProgramMode) == 0 && writeAll(fd, data, 0) && ::fsync(fd) == 0;
  int err = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (ok) {
    ok = ::renameat2(dirFd, tmp.c_str(), dirFd, name.c_str(), RENAME_NOREPLACE) == 0;
    err = errno;
  }
  if (!ok) {
    ::unlinkat(dirFd, tmp.c_str(), 0);
    errno = err;
  }
  return ok;
}

}  // namespace kelvor
