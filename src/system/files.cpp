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

// The DOS error of a file that could not be reached or opened.
int errorOf(const Reached& r) {
  if (r.sysError == ENXIO) return doserr::AccessDenied;  // a pipe that nobody reads
  if (r.sysError) return dosErrorOf(r.sysError);
  return r.error ? r.error : doserr::FileNotFound;
}

// A name that is there but is no ordinary file (a directory, a pipe, a
// device) cannot be opened, as DOS cannot open a directory: access denied.
void needOrdinaryFile(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) fatalDos(dosErrorOf(errno));
  if (!S_ISREG(st.st_mode)) fatalDos(doserr::AccessDenied);
}

// Opens a file to read it; no descriptor when there is none by that name (or
// its directory). Never waits: a pipe by that name is refused, not waited on
// for a writer. A link to a file off the drive is run, never read.
Reached openToRead(Machine& m, std::string_view name) {
  Reached r = openDriveFile(m.drives, name, O_RDONLY | O_NONBLOCK);
  if (r.file.valid()) {
    needOrdinaryFile(r.file.get());
    return r;
  }
  if (r.error == doserr::FileNotFound || r.error == doserr::PathNotFound || r.error == doserr::InvalidDrive) return r;
  fatalDos(errorOf(r));
}

// Opens a file to read it that must be there.
Reached openExisting(Machine& m, std::string_view name) {
  Reached r = openToRead(m, name);
  if (!r.file.valid()) fatalDos(r.error ? r.error : doserr::FileNotFound);
  return r;
}

// Opens a file to write it, creating it when absent; its directory must exist.
Reached openToWrite(Machine& m, std::string_view name, int flags) {
  Reached r = openDriveFile(m.drives, name, flags | O_CREAT | O_NONBLOCK);
  if (r.error == doserr::InvalidDrive && !r.sysError) fatalDos(doserr::PathNotFound);
  if (!r.file.valid()) fatalDos(errorOf(r));
  needOrdinaryFile(r.file.get());
  return r;
}

std::string readAllOrEnd(int fd) {
  std::string data;
  if (!readAll(fd, data)) fatalDos(dosErrorOf(errno));
  return data;
}

std::string directoryOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

bool groupModeIn(const std::string& dir) {
  if (::getegid() != ::getgid()) return true;
  struct stat st {};
  return ::stat(dir.empty() ? "." : dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISGID) != 0;
}

int makeDirectory(const std::string& path) {
  if (::mkdir(path.c_str(), kDirectoryMode) != 0) return -1;
  if (groupModeIn(directoryOf(path))) ::chmod(path.c_str(), kDirectoryMode | S_ISGID);
  return 0;
}

std::string groupModeProblem(const Drives& d) {
  if (::getegid() == ::getgid() || !d.mapped('C')) return "";
  // The same checks guard every path through drive C; here they are asked
  // for their reason once, before anything else is done.
  Reached home = reachDos(d, "C:\\KELVOR", O_PATH | O_DIRECTORY, Reach::Data);
  return home.refused;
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
    case doserr::DiskFull: return "Disk full";
    case doserr::PastEndOfFile: return "Input past end of file";
    default: return "Device I/O error";
  }
}

void fatalDos(int dosError) { throw ProgramExit{1, dosMessage(dosError)}; }

int64_t fileLength(Machine& m, std::string_view name) {
  Reached r = openDriveFile(m.drives, name, O_PATH);
  struct stat st {};
  if (!r.file.valid() || ::fstat(r.file.get(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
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
  Reached f = openToRead(m, name);
  if (!f.file.valid()) return std::nullopt;
  std::string buf(static_cast<size_t>(length), '\0');
  ssize_t got = ::pread(f.file.get(), buf.data(), buf.size(), static_cast<off_t>((n - 1) * length));
  if (got < 0) fatalDos(dosErrorOf(errno));
  if (got < length) return std::nullopt;
  return buf;
}

std::string readWholeFile(Machine& m, std::string_view name) {
  Reached f = openExisting(m, name);
  return readAllOrEnd(f.file.get());
}

void scanRecords(Machine& m, std::string_view name, int length, Rounding r,
                 const std::function<bool(std::string_view records)>& use) {
  Reached f = openExisting(m, name);
  const int fd = f.file.get();
  lockFile(fd, LOCK_SH);
  struct stat st {};
  if (::fstat(fd, &st) != 0) fatalDos(dosErrorOf(errno));
  const size_t rec = static_cast<size_t>(length);
  const size_t total = static_cast<size_t>(countOf(st.st_size, length, r)) * rec;
  // Blocks that stay in the processor's cache while they are searched.
  const size_t block = std::max<size_t>(1, (size_t{256} << 10) / rec) * rec;
  std::unique_ptr<char[]> buf(new char[std::min(block, std::max(total, rec))]);
  int err = 0;
  for (size_t done = 0; done < total && err == 0;) {
    size_t want = std::min(block, total - done), got = 0;
    while (got < want) {
      ssize_t n = ::pread(fd, buf.get() + got, want - got, static_cast<off_t>(done + got));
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
  ::flock(fd, LOCK_UN);
  if (err) fatalDos(dosErrorOf(err));
}

void appendRecord(Machine& m, std::string_view name, std::string_view record, Rounding r) {
  Reached f = lockDriveFile(m.drives, name, O_RDWR | O_CREAT | O_NONBLOCK, true);
  if (f.error == doserr::InvalidDrive && !f.sysError) fatalDos(doserr::PathNotFound);
  if (!f.file.valid()) fatalDos(errorOf(f));
  needOrdinaryFile(f.file.get());
  bool ok = appendLocked(f.file.get(), record, r);
  int err = errno;
  ::flock(f.file.get(), LOCK_UN);
  if (!ok) fatalDos(dosErrorOf(err));
}

void createIfAbsent(Machine& m, std::string_view name) { openToWrite(m, name, O_WRONLY); }

void replaceFile(Machine& m, std::string_view name, std::string_view data) {
  Reached r = openDriveFile(m.drives, name, O_PATH);
  if (r.error == doserr::PathNotFound || r.error == doserr::InvalidDrive) fatalDos(doserr::PathNotFound);
  if (r.error != 0 && r.error != doserr::FileNotFound) fatalDos(errorOf(r));
  bool ok = replaceIn(r.dir.get(), r.name, data);
  int err = errno;
  forgetListing(m.drives, r.host);
  if (!ok) fatalDos(dosErrorOf(err));
}

void replaceTextFile(Machine& m, std::string_view name, const std::vector<std::string>& lines) {
  std::string data;
  for (const std::string& l : lines) data += l + "\r\n";
  replaceFile(m, name, data);
}

std::optional<std::vector<std::string>> readTextLines(Machine& m, std::string_view name) {
  Reached f = openToRead(m, name);
  if (!f.file.valid()) return std::nullopt;
  return textLines(readAllOrEnd(f.file.get()));
}

std::vector<std::string> textLines(std::string_view data) {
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
