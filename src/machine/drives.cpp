#include "machine/drives.h"

#include <algorithm>
#include <cstdlib>
#include <system_error>
#include <vector>

namespace kelvor {

namespace fs = std::filesystem;

namespace {

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (upper(a[i]) != upper(b[i])) return false;
  return true;
}

// The entry of `dir` named `name`: an exact match first, else one that differs only in letter case.
std::optional<std::string> findEntry(const fs::path& dir, const std::string& name) {
  std::error_code ec;
  if (fs::symlink_status(dir / name, ec).type() != fs::file_type::not_found && !ec) return name;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string entry = it->path().filename().string();
    if (sameName(entry, name)) return entry;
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
  std::string missing;             // the last component when it does not exist
  int error = 0;
  bool offDrive = false;
};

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
  std::vector<std::string> parts;
  bool absolute = !dosPath.empty() && (dosPath[0] == '\\' || dosPath[0] == '/');
  if (!absolute) {
    std::string_view cur = d.cwd[w.drive - 'A'];
    size_t start = 0;
    while (start <= cur.size()) {
      size_t end = cur.find('\\', start);
      if (end == std::string_view::npos) end = cur.size();
      if (end > start) parts.emplace_back(cur.substr(start, end - start));
      start = end + 1;
    }
  }
  std::vector<std::string> given;
  size_t start = 0;
  while (start <= dosPath.size()) {
    size_t end = dosPath.find_first_of("\\/", start);
    if (end == std::string_view::npos) end = dosPath.size();
    std::string_view c = dosPath.substr(start, end - start);
    start = end + 1;
    if (c.empty() || c == ".") continue;
    if (c == "..") {
      if (!given.empty()) {
        given.pop_back();
      } else if (!parts.empty()) {
        parts.pop_back();  // the root's parent is the root
      }
      continue;
    }
    if (c.find('\0') != std::string_view::npos) {
      w.error = doserr::PathNotFound;
      return w;
    }
    given.emplace_back(c);
  }
  parts.insert(parts.end(), given.begin(), given.end());

  const fs::path& root = *d.roots[w.drive - 'A'];
  fs::path host = root;
  std::optional<fs::path> realRoot;
  for (size_t i = 0; i < parts.size(); ++i) {
    std::optional<std::string> found = findEntry(host, parts[i]);
    bool last = i + 1 == parts.size();
    if (!found) {
      if (last) {
        w.missing = parts[i];
        w.error = doserr::FileNotFound;
      } else {
        w.error = doserr::PathNotFound;
      }
      return w;
    }
    host /= *found;
    std::error_code ec;
    // Each step lies on the drive, so checking the links met is checking the whole path.
    // Only the last may name a file off the drive: a program an administrator linked in.
    if (fs::is_symlink(fs::symlink_status(host, ec))) {
      LinkEnd end = linkEnd(host, root, realRoot);
      if (end == LinkEnd::Nowhere || (end == LinkEnd::OffDriveFile && !last)) {
        w.error = doserr::PathNotFound;
        return w;
      }
      w.offDrive = end == LinkEnd::OffDriveFile;
    }
    w.comps.push_back(*found);
    if (!last && !fs::is_directory(host, ec)) {
      w.error = doserr::PathNotFound;
      return w;
    }
  }
  return w;
}

fs::path hostOf(const Drives& d, const Walk& w) {
  fs::path p = *d.roots[w.drive - 'A'];
  for (const std::string& c : w.comps) p /= c;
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
