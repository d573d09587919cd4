#include "system/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>

#include "machine/dos_error.h"

namespace kelvor {

namespace {

// A full disk is the one failure with a message of its own ("Disk full").
int errnoToDos(int e) { return e == ENOSPC ? 61 : dosErrorOf(e); }

// Resolves a name that must be usable for writing (its directory must exist).
std::string writablePath(Machine& m, std::string_view name) {
  Resolved r = resolveDos(m.drives, name);
  if (r.error == doserr::PathNotFound || r.error == doserr::InvalidDrive) fatalDos(doserr::PathNotFound);
  if (r.offDrive) fatalDos(doserr::AccessDenied);  // a link to a file off the drive is run, never written
  return r.host.string();
}

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// A name that is there but is no ordinary file (a directory, a pipe, a
// device) cannot be opened, as DOS cannot open a directory: access denied.
void needOrdinaryFile(const Fd& f) {
  struct stat st {};
  if (::fstat(f.fd, &st) != 0) fatalDos(errnoToDos(errno));
  if (!S_ISREG(st.st_mode)) fatalDos(doserr::AccessDenied);
}

// Opens a file to read it; -1 when there is none by that name. Never waits:
// a pipe by that name is refused, not waited on for a writer.
int openToRead(Machine& m, std::string_view name) {
  Resolved r = resolveDos(m.drives, name);
  if (!r.exists) return -1;
  if (r.offDrive) fatalDos(doserr::AccessDenied);  // a link to a file off the drive is run, never read
  int fd = ::open(r.host.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) fatalDos(errnoToDos(errno));
  return fd;
}

// Opens a file to write it, creating it when absent.
int openToWrite(const std::string& path, int flags) {
  int fd = openCreating(path, flags | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0 && errno == ENXIO) fatalDos(doserr::AccessDenied);  // a pipe that nobody reads
  if (fd < 0) fatalDos(errnoToDos(errno));
  return fd;
}

std::string readAll(const Fd& f) {
  std::string data;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(f.fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fatalDos(errnoToDos(errno));
    if (n == 0) return data;
    data.append(buf, static_cast<size_t>(n));
  }
}

}  // namespace

bool writeAll(int fd, std::string_view data, off_t at) {
  while (!data.empty()) {
    ssize_t n = ::pwrite(fd, data.data(), data.size(), at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<size_t>(n));
    at += n;
  }
  return true;
}

mode_t createdMode(mode_t umask, bool groupMode, bool directory) {
  mode_t most = directory ? kDirectoryMode : kFileMode;
  if (groupMode) return directory ? (most | S_ISGID) : most;
  return most & ~umask;
}

bool groupModeIn(const std::string& dir) {
  if (::getegid() != ::getgid()) return true;
  struct stat st {};
  return ::stat(dir.empty() ? "." : dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISGID) != 0;
}

namespace {
std::string directoryOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}
}  // namespace

int openCreating(const std::string& path, int flags) {
  // O_EXCL tells a file made now from one that was there: only a new file
  // gets its mode set, an administrator's choice for an old one stays.
  for (int attempt = 0; attempt < 8; ++attempt) {
    int fd = ::open(path.c_str(), flags | O_CREAT | O_EXCL, kFileMode);
    if (fd >= 0) {
      if (groupModeIn(directoryOf(path)) && ::fchmod(fd, kFileMode) != 0) {
        // a file system without modes: nothing to set
      }
      return fd;
    }
    if (errno != EEXIST || (flags & O_EXCL) != 0) return -1;
    fd = ::open(path.c_str(), flags & ~O_CREAT);
    if (fd >= 0 || errno != ENOENT) return fd;
    // removed in between: make it again
  }
  errno = ENOENT;
  return -1;
}

int makeDirectory(const std::string& path) {
  if (::mkdir(path.c_str(), kDirectoryMode) != 0) return -1;
  if (groupModeIn(directoryOf(path))) ::chmod(path.c_str(), kDirectoryMode | S_ISGID);
  return 0;
}

std::string groupModeProblem(const Drives& d) {
  if (::getegid() == ::getgid() || !d.mapped('C')) return "";
  for (const std::filesystem::path& dir : {*d.roots['C' - 'A'], resolveDos(d, "C:\\KELVOR").host}) {
    struct stat st {};
    if (dir.empty() || ::stat(dir.c_str(), &st) != 0) continue;
    if ((st.st_mode & S_IWOTH) != 0)
      return "running set-group-ID, but others may write " + dir.string() + "; refused (chmod o-w it)";
  }
  // The drives come from the environment, which the user chooses: a KELVOR
  // directory of their own making would have Kelvor work with the group's
  // rights on files they wrote. The real one belongs to the group.
  const std::filesystem::path data = resolveDos(d, "C:\\KELVOR").host;
  struct stat st {};
  if (!data.empty() && ::stat(data.c_str(), &st) == 0 && st.st_gid != ::getegid())
    return "running set-group-ID, but " + data.string() + " does not belong to the installation group; refused";
  return "";
}

bool groupBorrowed() {
  gid_t group = ::getegid();
  if (group == ::getgid() || ::getuid() == 0) return false;
  int n = ::getgroups(0, nullptr);
  std::vector<gid_t> own(static_cast<size_t>(n > 0 ? n : 0));
  if (n > 0) n = ::getgroups(n, own.data());
  for (int i = 0; i < n; ++i)
    if (own[static_cast<size_t>(i)] == group) return false;
  return true;
}

std::string dosMessage(int e) {
  switch (e) {
    case doserr::FileNotFound: return "File not found";
    case doserr::PathNotFound:
    case doserr::InvalidDrive: return "Path not found";
    case doserr::AccessDenied: return "Permission denied";
    case 61: return "Disk full";
    case 62: return "Input past end of file";
    default: return "Device I/O error";
  }
}

void fatalDos(int dosError) { throw ProgramExit{1, dosMessage(dosError)}; }

int64_t fileLength(Machine& m, std::string_view name) {
  Resolved r = resolveDos(m.drives, name);
  if (!r.exists || r.offDrive) return -1;
  struct stat st {};
  if (::stat(r.host.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return st.st_size;
}

static int64_t countOf(int64_t bytes, int length, Rounding r) {
  if (bytes <= 0) return 0;
  return r == Rounding::Down ? bytes / length : (bytes + length / 2) / length;
}

int64_t recordCount(Machine& m, std::string_view name, int length, Rounding r) {
  return countOf(fileLength(m, name), length, r);
}

std::optional<std::string> readRecord(Machine& m, std::string_view name, int length, int64_t n) {
  if (n < 1) return std::nullopt;
  Fd f{openToRead(m, name)};
  if (f.fd < 0) return std::nullopt;
  needOrdinaryFile(f);
  std::string buf(static_cast<size_t>(length), '\0');
  ssize_t got = ::pread(f.fd, buf.data(), buf.size(), static_cast<off_t>((n - 1) * length));
  if (got < 0) fatalDos(errnoToDos(errno));
  if (got < length) return std::nullopt;
  return buf;
}

std::string readWholeFile(Machine& m, std::string_view name) {
  Fd f{openToRead(m, name)};
  if (f.fd < 0) {
    Resolved r = resolveDos(m.drives, name);
    fatalDos(r.error ? r.error : doserr::FileNotFound);
  }
  needOrdinaryFile(f);
  return readAll(f);
}

void scanRecords(Machine& m, std::string_view name, int length, Rounding r,
                 const std::function<bool(std::string_view records)>& use) {
  Fd f{openToRead(m, name)};
  if (f.fd < 0) {
    Resolved res = resolveDos(m.drives, name);
    fatalDos(res.error ? res.error : doserr::FileNotFound);
  }
  needOrdinaryFile(f);
  while (::flock(f.fd, LOCK_SH) != 0 && errno == EINTR) {
  }
  struct stat st {};
  if (::fstat(f.fd, &st) != 0) fatalDos(errnoToDos(errno));
  const size_t rec = static_cast<size_t>(length);
  const size_t total = static_cast<size_t>(countOf(st.st_size, length, r)) * rec;
  // Blocks that stay in the processor's cache while they are searched.
  const size_t block = std::max<size_t>(1, (size_t{256} << 10) / rec) * rec;
  std::unique_ptr<char[]> buf(new char[std::min(block, std::max(total, rec))]);
  int err = 0;
  for (size_t done = 0; done < total && err == 0;) {
    size_t want = std::min(block, total - done), got = 0;
    while (got < want) {
      ssize_t n = ::pread(f.fd, buf.get() + got, want - got, static_cast<off_t>(done + got));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        err = errno;
        break;
      }
      if (n == 0) break;  // the file ended early, or was cut while read
      got += static_cast<size_t>(n);
    }
    if (err) break;
    bool ended = got < want;
    if (ended) want = static_cast<size_t>(countOf(static_cast<int64_t>(got), length, r)) * rec;
    std::fill(buf.get() + std::min(got, want), buf.get() + want, '\0');
    if (use(std::string_view(buf.get(), want)) || ended) break;
    done += want;
  }
  ::flock(f.fd, LOCK_UN);
  if (err) fatalDos(errnoToDos(err));
}

void appendRecord(Machine& m, std::string_view name, std::string_view record, Rounding r) {
  std::string path = writablePath(m, name);
  Fd f{openToWrite(path, O_RDWR)};
  forgetListing(m.drives, path);  // it may be new
  needOrdinaryFile(f);
  while (::flock(f.fd, LOCK_EX) != 0 && errno == EINTR) {
  }
  struct stat st {};
  ::fstat(f.fd, &st);
  int64_t n = countOf(st.st_size, static_cast<int>(record.size()), r);
  bool ok = writeAll(f.fd, record, static_cast<off_t>(n * static_cast<int64_t>(record.size())));
  int err = errno;
  ::flock(f.fd, LOCK_UN);
  if (!ok) fatalDos(errnoToDos(err));
}

void createIfAbsent(Machine& m, std::string_view name) {
  std::string path = writablePath(m, name);
  Fd f{openToWrite(path, O_WRONLY)};
  forgetListing(m.drives, path);  // it may be new
  needOrdinaryFile(f);
}

void replaceFile(Machine& m, std::string_view name, std::string_view data) {
  std::string path = writablePath(m, name);
  std::string tmp = path + ".new" + std::to_string(::getpid());
  {
    Fd f{openCreating(tmp, O_WRONLY | O_TRUNC | O_CLOEXEC)};
    if (f.fd < 0) fatalDos(errnoToDos(errno));
    if (!writeAll(f.fd, data, 0)) {
      int err = errno;
      ::unlink(tmp.c_str());
      fatalDos(errnoToDos(err));
    }
  }
  int renamed = std::rename(tmp.c_str(), path.c_str());
  int err = errno;
  if (renamed != 0) ::unlink(tmp.c_str());
  forgetListing(m.drives, path);
  if (renamed != 0) fatalDos(errnoToDos(err));
}

void replaceTextFile(Machine& m, std::string_view name, const std::vector<std::string>& lines) {
  std::string data;
  for (const std::string& l : lines) data += l + "\r\n";
  replaceFile(m, name, data);
}

std::optional<std::vector<std::string>> readTextLines(Machine& m, std::string_view name) {
  Fd f{openToRead(m, name)};
  if (f.fd < 0) return std::nullopt;
  needOrdinaryFile(f);
  std::string data = readAll(f);
  std::vector<std::string> lines;
  std::string cur;
  bool any = false;
  for (size_t i = 0; i < data.size(); ++i) {
    char c = data[i];
    if (c == 0x1A) break;  // DOS end-of-file mark
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < data.size() && data[i + 1] == '\n') ++i;
      lines.push_back(cur);
      cur.clear();
      any = false;
    } else {
      cur += c;
      any = true;
    }
  }
  if (any) lines.push_back(cur);
  return lines;
}

std::string field(std::string_view text, size_t width) {
  std::string s(text.substr(0, std::min(text.size(), width)));
  s.resize(width, ' ');
  return s;
}

std::string upperCase(std::string_view text) {
  std::string s(text);
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}

std::string trimRight(std::string_view text) {
  size_t n = text.size();
  while (n > 0 && text[n - 1] == ' ') --n;
  return std::string(text.substr(0, n));
}

}  // namespace kelvor
