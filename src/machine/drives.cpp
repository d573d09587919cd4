#include "machine/drives.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <vector>

#include "machine/dos_error.h"
#include "machine/dos_path.h"

namespace kelvor {

namespace fs = std::filesystem;

namespace {

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

std::string upperName(std::string_view name) {
  std::string s(name);
  for (char& c : s) c = upper(c);
  return s;
}

bool sameStamp(const DirListing& l, const struct stat& st) {
  return l.dev == st.st_dev && l.ino == st.st_ino && l.mtime.tv_sec == st.st_mtim.tv_sec &&
         l.mtime.tv_nsec == st.st_mtim.tv_nsec && l.ctime.tv_sec == st.st_ctim.tv_sec &&
         l.ctime.tv_nsec == st.st_ctim.tv_nsec;
}

int64_t nanosOf(const timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

// Reads the directory `dirFd` (any descriptor of it, O_PATH too) afresh;
// nothing when it cannot be read.
std::optional<DirListing> listDirectory(int dirFd, std::chrono::nanoseconds settle) {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);  // before the listing: a change after it is stamped later
  int fd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    return std::nullopt;
  }
  DIR* dp = ::fdopendir(fd);
  if (!dp) {
    ::close(fd);
    return std::nullopt;
  }
  DirListing l;
  l.dev = st.st_dev;
  l.ino = st.st_ino;
  l.mtime = st.st_mtim;
  l.ctime = st.st_ctim;
  int64_t changed = std::max(nanosOf(st.st_mtim), nanosOf(st.st_ctim));
  l.settled = nanosOf(now) - changed >= settle.count();
  while (const dirent* e = ::readdir(dp)) {
    std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    auto [at, added] = l.byUpperName.try_emplace(upperName(name), DirListing::Name{std::string(name)});
    if (!added) at->second.several = true;
  }
  ::closedir(dp);
  return l;
}

// The listing of `dir` when the directory is still as `dirSt` shows it.
const DirListing* currentListing(const DirCache& cache, const std::string& dir, const struct stat& dirSt) {
  auto it = cache.dirs.find(dir);
  return it != cache.dirs.end() && sameStamp(it->second, dirSt) ? &it->second : nullptr;
}

// The real name of the entry of the held directory `dirFd` (host path `dir`,
// the listings' key) whose name differs from `name` only in letter case,
// from the directory's listing. The listing is read again when the directory
// has changed since; and when it was read so soon after a change that a
// later one may carry the same stamp, for a name that it lacks (a name that
// it holds is checked by the caller, who looks at the entry itself, and asks
// again with `reread` when it is gone).
std::optional<std::string> entryInOtherCase(DirCache& cache, const std::string& dir, int dirFd,
                                            const struct stat& dirSt, std::string_view name, bool reread) {
  const std::string key = upperName(name);
  auto it = cache.dirs.find(dir);
  if (!reread && it != cache.dirs.end() && sameStamp(it->second, dirSt)) {
    auto found = it->second.byUpperName.find(key);
    if (found != it->second.byUpperName.end()) return found->second.real;
    if (it->second.settled) return std::nullopt;
  }
  if (it != cache.dirs.end()) cache.dirs.erase(it);
  std::optional<DirListing> fresh = listDirectory(dirFd, cache.settle);
  ++cache.reads;
  if (!fresh) return std::nullopt;
  constexpr size_t kMostDirs = 256;  // a bound on what a long session gathers
  if (cache.dirs.size() >= kMostDirs) cache.dirs.clear();
  it = cache.dirs.emplace(dir, std::move(*fresh)).first;
  auto found = it->second.byUpperName.find(key);
  if (found == it->second.byUpperName.end()) return std::nullopt;
  return found->second.real;
}

struct Entry {
  std::string name;  // as the host spells it
  struct stat st {};
  bool seen = false;  // st holds what fstatat (not following) says of it
};

// The entry of the held directory `dirFd` named `name`: an exact match
// first, else one that differs only in letter case. The entry itself is
// always looked at, never taken from a listing alone.
std::optional<Entry> findEntry(DirCache& cache, const std::string& dir, int dirFd, const struct stat& dirSt,
                               std::string_view name) {
  Entry e;
  // Whether the entry is there (or there but cannot be looked at).
  auto there = [&](std::string_view real) {
    e.name = real;
    e.seen = ::fstatat(dirFd, e.name.c_str(), &e.st, AT_SYMLINK_NOFOLLOW) == 0;
    return e.seen || errno != ENOENT;
  };
  // The listing of an unchanged directory names the entry at once, unless
  // names in several letter cases compete; a quiet one also says that there
  // is none.
  if (const DirListing* l = currentListing(cache, dir, dirSt)) {
    auto it = l->byUpperName.find(upperName(name));
    if (it == l->byUpperName.end()) {
      if (l->settled) return std::nullopt;
    } else if (!it->second.several && there(it->second.real)) {
      return e;
    }
  }
  if (there(name)) return e;
  for (bool reread : {false, true}) {
    std::optional<std::string> other = entryInOtherCase(cache, dir, dirFd, dirSt, name, reread);
    if (!other) return std::nullopt;
    if (there(*other)) return e;  // else gone since the listing was read
  }
  return std::nullopt;
}

bool ownWalk = false;  // the kernel has no openat2, or a test asks for the walk

// The flags as openat2 takes them: it refuses with O_PATH any flag that O_PATH ignores.
int openFlags(int flags) {
  flags |= O_CLOEXEC;
  return (flags & O_PATH) ? flags & (O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC) : flags | O_NOCTTY;
}

long openat2Call(int dir, const char* name, int flags, uint64_t resolve) {
  open_how how{};
  how.flags = static_cast<uint64_t>(openFlags(flags));
  how.resolve = resolve;
  return ::syscall(SYS_openat2, dir, name, &how, sizeof how);
}

// Opens the single name `name` of the held directory `dir`, never following
// a link (the link itself opens with O_PATH, else ELOOP).
int openStep(int dir, const std::string& name, int flags) {
  flags = openFlags(flags | O_NOFOLLOW);
  if (!ownWalk) {
    long fd = openat2Call(dir, name.c_str(), flags, RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS);
    if (fd >= 0 || errno != ENOSYS) return static_cast<int>(fd);
    ownWalk = true;
  }
  return ::openat(dir, name.c_str(), flags);
}

std::vector<std::string> splitPath(std::string_view p) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= p.size()) {
    size_t end = p.find('/', start);
    if (end == std::string_view::npos) end = p.size();
    if (end > start) parts.emplace_back(p.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// The drive's host path, as given and as the kernel spells it: an absolute
// link that starts with either names a place on the drive.
std::vector<std::vector<std::string>> rootSpellings(const fs::path& root) {
  std::vector<std::vector<std::string>> spellings{splitPath(root.lexically_normal().string())};
  std::error_code ec;
  fs::path real = fs::canonical(root, ec);
  if (!ec) spellings.push_back(splitPath(real.string()));
  return spellings;
}

// Follows `rel` beneath the held drive root by descriptors alone: each
// component opened in the directory held before it, without following; a
// link read and its target walked in its place; `..` back to the directory
// held before, and never above the root (EXDEV). An absolute link counts
// when it names the drive by its host path. The kernel's RESOLVE_BENEATH
// where it is missing, and for absolute links, which it refuses.
int walkBeneath(int root, const fs::path& rootPath, std::string_view rel, int flags) {
  std::vector<Descriptor> held;
  held.emplace_back(::fcntl(root, F_DUPFD_CLOEXEC, 0));
  if (!held.back().valid()) return -1;
  std::vector<std::string> todo = splitPath(rel);  // backwards: the next component last
  std::reverse(todo.begin(), todo.end());
  std::optional<std::vector<std::vector<std::string>>> spellings;
  for (int hops = 0; !todo.empty();) {
    std::string c = std::move(todo.back());
    todo.pop_back();
    if (c == ".") continue;
    if (c == "..") {
      if (held.size() == 1) {
        errno = EXDEV;
        return -1;
      }
      held.pop_back();
      continue;
    }
    Descriptor e(openStep(held.back().get(), c, O_PATH));
    struct stat st {};
    if (!e.valid() || ::fstat(e.get(), &st) != 0) return -1;
    if (S_ISLNK(st.st_mode)) {
      if (++hops > 40) {
        errno = ELOOP;
        return -1;
      }
      char buf[4096];
      ssize_t n = ::readlinkat(e.get(), "", buf, sizeof buf);
      if (n <= 0 || n == static_cast<ssize_t>(sizeof buf)) return -1;
      std::string target(buf, static_cast<size_t>(n));
      std::vector<std::string> parts = splitPath(target);
      if (target[0] == '/') {
        if (!spellings) spellings = rootSpellings(rootPath);
        bool onDrive = false;
        for (const std::vector<std::string>& s : *spellings) {
          if (parts.size() >= s.size() && std::equal(s.begin(), s.end(), parts.begin())) {
            parts.erase(parts.begin(), parts.begin() + static_cast<std::ptrdiff_t>(s.size()));
            onDrive = true;
            break;
          }
        }
        if (!onDrive) {
          errno = EXDEV;
          return -1;
        }
        held.resize(1);
      }
      todo.insert(todo.end(), parts.rbegin(), parts.rend());
      if (parts.empty()) todo.push_back(".");
      continue;
    }
    if (todo.empty()) {
      if ((flags & O_PATH) && !(flags & O_DIRECTORY)) return e.release();
      return openStep(held.back().get(), c, flags);
    }
    if (!S_ISDIR(st.st_mode)) {
      errno = ENOTDIR;
      return -1;
    }
    held.push_back(std::move(e));
  }
  return ::openat(held.back().get(), ".", openFlags(flags));
}

// Opens `rel`, links followed, beneath the held drive root; EXDEV when it leads off the drive.
int openBeneath(int root, const fs::path& rootPath, const std::string& rel, int flags) {
  if (!ownWalk) {
    long fd = openat2Call(root, rel.c_str(), flags, RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS);
    if (fd >= 0) return static_cast<int>(fd);
    if (errno == ENOSYS) {
      ownWalk = true;
    } else if (errno != EXDEV && errno != EAGAIN) {
      return -1;  // missing, a loop, refused: as the walk would find
    }
  }
  // EXDEV may be an absolute link that names the drive: the walk tells.
  return walkBeneath(root, rootPath, rel, flags);
}

// The installation's group borrowed: the guard of drive C applies.
bool setGroupId() { return ::getegid() != ::getgid(); }

std::string rootRefusal(const std::string& host, const struct stat& st) {
  if ((st.st_mode & S_IWOTH) == 0) return "";
  return "running set-group-ID, but others may write " + host + "; refused (chmod o-w it)";
}

// The drives come from the environment, which the user chooses: a KELVOR
// directory of their own making would have Kelvor work with the group's
// rights on files they wrote. The real one belongs to the group.
std::string homeRefusal(const std::string& host, const struct stat& st) {
  if ((st.st_mode & S_IWOTH) != 0)
    return "running set-group-ID, but others may write " + host + "; refused (chmod o-w it)";
  if (st.st_gid != ::getegid())
    return "running set-group-ID, but " + host + " does not belong to the installation group; refused";
  return "";
}

struct Walk {
  char drive = 'C';
  int error = 0;
  int sysError = 0;
  Descriptor root;
  Descriptor dir;                  // the directory of the last component
  std::vector<std::string> comps;  // host names of the components that exist
  std::string host;                // the host path of the last of them
  std::string rel;                 // the same from the root, for links followed beneath it
  std::string name;                // the last component's host name ("." for the root)
  bool lastThere = false;          // what follows is known of the last component
  bool lastLink = false;
  bool inHome = false;  // the path lies in C:\KELVOR
  bool guard = false;   // drive C of a set-group-ID run
  std::string refused;
};

// A component that is not there: a new file may be made by that name when it is the last.
Walk& notFound(Walk& w, std::string_view name, bool last) {
  if (last) {
    w.name = name;
    w.error = doserr::FileNotFound;
  } else {
    w.error = doserr::PathNotFound;
  }
  return w;
}

Walk walk(const Drives& d, std::string_view dosPath, Reach how) {
  Walk w;
  dosPath = stripZero(dosPath);
  DosPath given = splitDosPath(dosPath, d.current);
  w.drive = given.drive;
  if (w.drive < 'A' || w.drive > 'Z' || !d.mapped(w.drive)) {
    w.error = doserr::InvalidDrive;
    return w;
  }
  // The current directory's components, then the given ones; ".." takes off
  // the last one, given or current, and stops at the root.
  std::vector<std::string_view> parts;
  if (!given.absolute) parts = dosPathNames(d.cwd[w.drive - 'A']);
  for (std::string_view c : given.names) {
    if (c == "..") {
      if (!parts.empty()) parts.pop_back();  // the root's parent is the root
      continue;
    }
    if (c.find('\0') != std::string_view::npos) {
      w.error = doserr::PathNotFound;
      return w;
    }
    parts.push_back(c);
  }

  const fs::path& rootPath = *d.roots[w.drive - 'A'];
  std::string host = rootPath.string();
  while (host.size() > 1 && host.back() == '/') host.pop_back();  // the listings' key, as forgetListing forms it
  w.host = host;
  w.root = Descriptor(::open(host.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  struct stat st {};  // the directory reached so far
  if (!w.root.valid() || ::fstat(w.root.get(), &st) != 0) {
    w.error = doserr::PathNotFound;
    return w;
  }
  w.guard = w.drive == 'C' && setGroupId();
  if (w.guard && !(w.refused = rootRefusal(host, st)).empty()) {
    w.error = doserr::AccessDenied;
    return w;
  }
  Descriptor cur(::fcntl(w.root.get(), F_DUPFD_CLOEXEC, 0));
  if (!cur.valid()) {
    w.error = doserr::PathNotFound;
    return w;
  }
  w.name = ".";
  w.comps.reserve(parts.size());
  for (size_t i = 0; i < parts.size(); ++i) {
    bool last = i + 1 == parts.size();
    std::optional<Entry> entry = findEntry(d.listings, host, cur.get(), st, parts[i]);
    if (!entry) {
      w.dir = std::move(cur);
      w.host = std::move(host);
      notFound(w, parts[i], last);
      return w;
    }
    bool link = entry->seen && S_ISLNK(entry->st.st_mode);
    bool home = w.drive == 'C' && i == 0 && upperName(entry->name) == "KELVOR";
    if (home) w.inHome = true;
    // C:\KELVOR is never a link; a data file is reached through none in it.
    if (link && (home || (w.inHome && how == Reach::Data))) {
      w.error = last || home ? doserr::AccessDenied : doserr::PathNotFound;
      if (home && w.guard) w.refused = "running set-group-ID, but " + host + "/" + entry->name + " is a link; refused";
      return w;
    }
    w.comps.push_back(entry->name);
    host += '/';
    host += entry->name;
    w.rel += (w.rel.empty() ? "" : "/") + entry->name;
    if (last) {
      w.dir = std::move(cur);
      w.name = std::move(entry->name);
      w.lastThere = entry->seen;
      w.lastLink = link;
      break;
    }
    // Each step is opened in the directory held before it; a link beneath
    // the root, whose directory it may leave for another on the drive.
    Descriptor next(link ? openBeneath(w.root.get(), rootPath, w.rel, O_PATH | O_DIRECTORY)
                         : openStep(cur.get(), entry->name, O_PATH | O_DIRECTORY));
    if (!next.valid() || ::fstat(next.get(), &st) != 0) {
      w.error = doserr::PathNotFound;
      return w;
    }
    if (home && w.guard && !(w.refused = homeRefusal(host, st)).empty()) {
      w.error = doserr::AccessDenied;
      return w;
    }
    cur = std::move(next);
  }
  // The loop has moved `cur` only on its last step, and never runs for no parts.
  if (parts.empty()) w.dir = std::move(cur);  // NOLINT(bugprone-use-after-move)
  w.host = std::move(host);
  return w;
}

fs::path hostOf(const Drives& d, const Walk& w) {
  fs::path p = w.comps.empty() ? *d.roots[w.drive - 'A'] : fs::path(w.host);
  if (w.error == doserr::FileNotFound) p /= w.name;
  return p;
}

// Opens the last component of a walk that found its directory.
void openLast(const Drives& d, Walk& w, Reached& r, int flags, Reach how, mode_t mode) {
  r.error = 0;
  const fs::path& rootPath = *d.roots[w.drive - 'A'];
  if (w.name == ".") {  // the drive's root itself
    r.file = Descriptor(::openat(w.dir.get(), ".", openFlags(flags & ~O_CREAT)));
    if (!r.file.valid()) r.sysError = errno;
    return;
  }
  bool link = w.lastLink;
  bool there = w.error == 0;
  for (int attempt = 0; attempt < 8; ++attempt) {
    if (attempt > 0) {  // the name changed since it was looked at: look again
      struct stat st {};
      there = ::fstatat(w.dir.get(), w.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
      if (!there && errno != ENOENT) {
        r.sysError = errno;
        return;
      }
      link = there && S_ISLNK(st.st_mode);
      if (link && w.inHome && how == Reach::Data) {
        r.error = doserr::AccessDenied;
        return;
      }
    }
    if (!there) {
      if (!(flags & O_CREAT)) {
        r.error = doserr::FileNotFound;
        return;
      }
      // O_EXCL: a new file never goes through a link, and is told from one made meanwhile.
      int fd = ::openat(w.dir.get(), w.name.c_str(), openFlags(flags | O_EXCL | O_NOFOLLOW), mode);
      if (fd >= 0) {
        r.file = Descriptor(fd);
        r.created = true;
        r.error = 0;
        return;
      }
      if (errno != EEXIST || (flags & O_EXCL)) {
        r.sysError = errno;
        return;
      }
      continue;
    }
    if (!link) {
      int fd = openStep(w.dir.get(), w.name, flags & ~O_CREAT);
      struct stat st {};
      if (fd >= 0 && ::fstat(fd, &st) == 0 && !S_ISLNK(st.st_mode)) {
        r.file = Descriptor(fd);
        return;
      }
      if (fd >= 0) ::close(fd);
      if (fd >= 0 || errno == ELOOP || errno == ENOENT) continue;  // swapped or gone meanwhile
      r.sysError = errno;
      return;
    }
    // A link: followed beneath the root while it stays on the drive.
    int fd = openBeneath(w.root.get(), rootPath, w.rel, flags & ~O_CREAT);
    if (fd >= 0) {
      r.file = Descriptor(fd);
      return;
    }
    if (errno != EXDEV) {  // a dangling link or a loop leads nowhere
      r.error = errno == ENOENT || errno == ELOOP ? doserr::PathNotFound : 0;
      if (!r.error) r.sysError = errno;
      return;
    }
    // Off the drive: a file (never a directory) there may only be run.
    Descriptor off(::openat(w.dir.get(), w.name.c_str(), O_PATH | O_CLOEXEC));
    struct stat st {};
    if (!off.valid() || ::fstat(off.get(), &st) != 0 || S_ISDIR(st.st_mode)) {
      r.error = doserr::PathNotFound;
      return;
    }
    if (how == Reach::Data || !(flags & O_PATH)) {
      r.error = doserr::AccessDenied;
      return;
    }
    r.file = std::move(off);
    r.offDrive = true;
    return;
  }
  r.sysError = EAGAIN;
}

}  // namespace

void useOwnWalkForTests(bool own) { ownWalk = own; }

Reached reachDos(const Drives& d, std::string_view dosPath, int flags, Reach how, mode_t mode) {
  Reached r;
  Walk w = walk(d, dosPath, how);
  r.drive = w.drive;
  r.error = w.error;
  r.refused = std::move(w.refused);
  if (w.error == doserr::InvalidDrive) return r;
  r.host = hostOf(d, w);
  if (w.error != 0 && w.error != doserr::FileNotFound) return r;
  r.error = 0;
  openLast(d, w, r, flags, how, mode);
  if (r.sysError) r.error = dosErrorOf(r.sysError);
  struct stat st {};
  if (w.guard && w.inHome && w.comps.size() == 1 && r.file.valid() && ::fstat(r.file.get(), &st) == 0 &&
      !(r.refused = homeRefusal(r.host.string(), st)).empty()) {
    r.file.reset();
    r.error = doserr::AccessDenied;
  }
  r.dir = std::move(w.dir);
  r.name = std::move(w.name);
  return r;
}

bool Drives::mapped(char letter) const {
  letter = upper(letter);
  return letter >= 'A' && letter <= 'Z' && roots[letter - 'A'].has_value();
}

void Drives::mapFromEnvironment(const fs::path& settings) {
  for (char l = 'A'; l <= 'Z'; ++l) {
    std::string name = std::string("KELVOR_DRIVE_") + l;
    if (const char* v = std::getenv(name.c_str()); v && *v) roots[l - 'A'] = fs::path(v);
  }
  fillUnmapped(roots, readDriveSettings(settings));
  if (!roots['C' - 'A']) {
    fs::path base;
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) {
      base = x;
    } else if (const char* h = std::getenv("HOME"); h && *h) {
      base = fs::path(h) / ".local" / "share";
    } else {
      base = "/tmp";
    }
    roots['C' - 'A'] = base / "kelvor" / "drive_c";
  }
}

std::string_view stripZero(std::string_view name) {
  while (!name.empty() && name.back() == '\0') name.remove_suffix(1);
  return name;
}

Resolved resolveDos(const Drives& d, std::string_view dosPath) {
  Resolved r;
  Reached at = reachDos(d, dosPath, O_PATH, Reach::Program);
  r.drive = at.drive;
  r.error = at.error;
  if (at.error != 0 && at.error != doserr::FileNotFound && at.error != doserr::InvalidDrive)
    r.error = doserr::PathNotFound;
  if (r.error == doserr::InvalidDrive || r.error == doserr::PathNotFound) return r;
  r.host = at.host;
  r.exists = at.error == 0;
  r.offDrive = at.offDrive;
  return r;
}

void forgetListing(const Drives& d, const fs::path& host) { d.listings.dirs.erase(host.parent_path().string()); }

int changeDir(Drives& d, std::string_view dosPath) {
  dosPath = stripZero(dosPath);
  if (dosPath.empty()) return doserr::PathNotFound;
  Walk w = walk(d, dosPath, Reach::Program);
  if (w.error) return w.error == doserr::FileNotFound ? doserr::PathNotFound : w.error;
  Reached r;
  openLast(d, w, r, O_PATH | O_DIRECTORY, Reach::Program, 0);
  struct stat st {};
  if (r.error || r.sysError || r.offDrive || ::fstat(r.file.get(), &st) != 0 || !S_ISDIR(st.st_mode))
    return doserr::PathNotFound;
  std::string cur;
  for (const std::string& c : w.comps) cur += (cur.empty() ? "" : "\\") + c;
  d.cwd[w.drive - 'A'] = cur;
  return 0;
}

std::string currentDirText(const Drives& d, char letter) {
  letter = upper(letter);
  if (letter < 'A' || letter > 'Z') return "\\";
  return "\\" + d.cwd[letter - 'A'];
}

}  // namespace kelvor
