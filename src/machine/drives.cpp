#include "machine/drives.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <vector>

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

// Reads the directory afresh; nothing when it cannot be read.
std::optional<DirListing> listDirectory(const std::string& dir, std::chrono::nanoseconds settle) {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);  // before the listing: a change after it is stamped later
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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

// The real name of the entry of `dir` whose name differs from `name` only in
// letter case, from the directory's listing. The listing is read again when
// the directory has changed since; and when it was read so soon after a
// change that a later one may carry the same stamp, for a name that it lacks
// (a name that it holds is checked by the caller, who looks at the entry
// itself, and asks again with `reread` when it is gone). `dirSt` is the
// directory's stat when the caller has one.
std::optional<std::string> entryInOtherCase(DirCache& cache, const std::string& dir, const struct stat* dirSt,
                                            std::string_view name, bool reread) {
  struct stat st {};
  if (!dirSt) {
    if (::stat(dir.c_str(), &st) != 0) return std::nullopt;
    dirSt = &st;
  }
  const std::string key = upperName(name);
  auto it = cache.dirs.find(dir);
  if (!reread && it != cache.dirs.end() && sameStamp(it->second, *dirSt)) {
    auto found = it->second.byUpperName.find(key);
    if (found != it->second.byUpperName.end()) return found->second.real;
    if (it->second.settled) return std::nullopt;
  }
  if (it != cache.dirs.end()) cache.dirs.erase(it);
  std::optional<DirListing> fresh = listDirectory(dir, cache.settle);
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
  std::string path;  // the directory's path and that name
  struct stat st {};
  bool seen = false;  // st holds what lstat says of it
};

// The entry of `dir` named `name`: an exact match first, else one that
// differs only in letter case. `dirSt` is the directory's stat when the
// caller has one. The entry itself is always looked at, never taken from a
// listing alone.
std::optional<Entry> findEntry(DirCache& cache, const std::string& dir, const struct stat* dirSt,
                               std::string_view name) {
  Entry e;
  // Whether the entry is there (or there but cannot be looked at).
  auto there = [&](std::string_view real) {
    e.name = real;
    e.path = dir;
    if (e.path.empty() || e.path.back() != '/') e.path += '/';
    e.path += real;
    e.seen = ::lstat(e.path.c_str(), &e.st) == 0;
    return e.seen || errno != ENOENT;
  };
  // The listing of an unchanged directory names the entry at once, unless
  // names in several letter cases compete; a quiet one also says that there
  // is none.
  if (const DirListing* l = dirSt ? currentListing(cache, dir, *dirSt) : nullptr) {
    auto it = l->byUpperName.find(upperName(name));
    if (it == l->byUpperName.end()) {
      if (l->settled) return std::nullopt;
    } else if (!it->second.several && there(it->second.real)) {
      return e;
    }
  }
  if (there(name)) return e;
  for (bool reread : {false, true}) {
    std::optional<std::string> other = entryInOtherCase(cache, dir, dirSt, name, reread);
    if (!other) return std::nullopt;
    if (there(*other)) return e;  // else gone since the listing was read
  }
  return std::nullopt;
}

bool beneath(const fs::path& p, const fs::path& root) {
  auto [r, q] = std::mismatch(root.begin(), root.end(), p.begin(), p.end());
  return r == root.end();
}

enum class LinkEnd { OnDrive, OffDriveFile, Nowhere };

// Where a symbolic link on the drive ends. One that runs in a loop or dangles
// ends nowhere (a dangling one would let a new file be made where it points).
LinkEnd linkEnd(const fs::path& link, const fs::path& root, std::optional<fs::path>& realRoot) {
  std::error_code ec;
  if (!realRoot) {
    realRoot = fs::canonical(root, ec);
    if (ec) return LinkEnd::Nowhere;
  }
  fs::path real = fs::canonical(link, ec);
  if (ec) return LinkEnd::Nowhere;
  if (beneath(real, *realRoot)) return LinkEnd::OnDrive;
  return fs::is_directory(real, ec) ? LinkEnd::Nowhere : LinkEnd::OffDriveFile;
}

struct Walk {
  char drive = 'C';
  std::vector<std::string> comps;  // host names of the components that exist
  std::string host;                // the host path of the last of them
  std::string missing;             // the last component when it does not exist
  int error = 0;
  bool offDrive = false;
};

// A component that is not there: a new file may be made by that name when it is the last.
Walk& notFound(Walk& w, std::string_view name, bool last) {
  if (last) {
    w.missing = name;
    w.error = doserr::FileNotFound;
  } else {
    w.error = doserr::PathNotFound;
  }
  return w;
}

Walk walk(const Drives& d, std::string_view dosPath) {
  Walk w;
  dosPath = stripZero(dosPath);
  w.drive = d.current;
  if (dosPath.size() >= 2 && dosPath[1] == ':') {
    w.drive = upper(dosPath[0]);
    dosPath.remove_prefix(2);
  }
  if (w.drive < 'A' || w.drive > 'Z' || !d.mapped(w.drive)) {
    w.error = doserr::InvalidDrive;
    return w;
  }
  // The current directory's components, then the given ones; ".." takes off
  // the last one, given or current, and stops at the root.
  std::vector<std::string_view> parts;
  parts.reserve(8);
  bool absolute = !dosPath.empty() && (dosPath[0] == '\\' || dosPath[0] == '/');
  if (!absolute) {
    std::string_view cur = d.cwd[w.drive - 'A'];
    size_t start = 0;
    while (start <= cur.size()) {
      size_t end = cur.find('\\', start);
      if (end == std::string_view::npos) end = cur.size();
      if (end > start) parts.push_back(cur.substr(start, end - start));
      start = end + 1;
    }
  }
  size_t start = 0;
  while (start <= dosPath.size()) {
    size_t end = dosPath.find_first_of("\\/", start);
    if (end == std::string_view::npos) end = dosPath.size();
    std::string_view c = dosPath.substr(start, end - start);
    start = end + 1;
    if (c.empty() || c == ".") continue;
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

  const fs::path& root = *d.roots[w.drive - 'A'];
  std::string host = root.string();
  while (host.size() > 1 && host.back() == '/') host.pop_back();  // the listings' key, as forgetListing forms it
  std::optional<fs::path> realRoot;
  struct stat st {};  // after each step but the last: the directory reached, its links followed
  w.comps.reserve(parts.size());
  for (size_t i = 0; i < parts.size(); ++i) {
    bool last = i + 1 == parts.size();
    std::optional<Entry> entry = findEntry(d.listings, host, i > 0 ? &st : nullptr, parts[i]);
    if (!entry) {
      w.host = std::move(host);
      return notFound(w, parts[i], last);
    }
    bool seen = entry->seen;
    st = entry->st;
    // Each step lies on the drive, so checking the links met is checking the whole path.
    // Only the last may name a file off the drive: a program an administrator linked in.
    bool link = seen && S_ISLNK(st.st_mode);
    if (link) {
      LinkEnd end = linkEnd(entry->path, root, realRoot);
      if (end == LinkEnd::Nowhere || (end == LinkEnd::OffDriveFile && !last)) {
        w.error = doserr::PathNotFound;
        return w;
      }
      w.offDrive = end == LinkEnd::OffDriveFile;
    }
    w.comps.push_back(std::move(entry->name));
    host = std::move(entry->path);
    if (!last) {
      bool directory = seen && (link ? ::stat(host.c_str(), &st) == 0 : true) && S_ISDIR(st.st_mode);
      if (!directory) {
        w.error = doserr::PathNotFound;
        return w;
      }
    }
  }
  w.host = std::move(host);
  return w;
}

fs::path hostOf(const Drives& d, const Walk& w) {
  fs::path p = w.comps.empty() ? *d.roots[w.drive - 'A'] : fs::path(w.host);
  if (!w.missing.empty()) p /= w.missing;
  return p;
}

}  // namespace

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
  Walk w = walk(d, dosPath);
  r.drive = w.drive;
  r.error = w.error;
  if (w.error == doserr::InvalidDrive || w.error == doserr::PathNotFound) return r;
  r.host = hostOf(d, w);
  r.exists = w.error == 0;
  r.offDrive = w.offDrive;
  return r;
}

void forgetListing(const Drives& d, const fs::path& host) {
  d.listings.dirs.erase(host.parent_path().string());
}

int changeDir(Drives& d, std::string_view dosPath) {
  dosPath = stripZero(dosPath);
  if (dosPath.empty()) return doserr::PathNotFound;
  Walk w = walk(d, dosPath);
  if (w.error) return w.error == doserr::FileNotFound ? doserr::PathNotFound : w.error;
  std::error_code ec;
  if (!fs::is_directory(hostOf(d, w), ec)) return doserr::PathNotFound;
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
