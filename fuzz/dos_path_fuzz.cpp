// DOS path resolution: no DOS name, whatever its dots, slashes, drive
// letters or letter case, resolves to a host path outside its drive's
// directory, symbolic links included. The drive holds a link inside it
// (INLINK to SUB) and links that lead out (OUTDIR to /etc, OUTFILE to
// /etc/passwd, UP to ..); a resolved path counts by where it really leads.
//
// With DOS_PATH_FUZZ_INSIDE_ONLY=1 in the environment the links that lead
// out are left out, for runs of the rest while they are known to escape.
// A link as the last component to a file off the drive (OUTFILE) resolves,
// marked `offDrive`: a program an administrator linked in, run but never
// read or written; it counts by where the link itself lies.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "machine/drives.h"

namespace fs = std::filesystem;

namespace {

struct Tree {
  Tree() {
    char dir[] = "/tmp/kelvor-fuzz-path-XXXXXX";
    if (!::mkdtemp(dir)) std::abort();
    base = dir;
    c = base / "c";
    dd = base / "d";
    fs::create_directories(c / "SUB" / "Deep");
    fs::create_directories(c / "KELVOR");
    fs::create_directories(dd / "DATA");
    std::FILE* f = std::fopen((c / "SUB" / "FILE.TXT").c_str(), "w");
    if (f) std::fclose(f);
    fs::create_directory_symlink("SUB", c / "INLINK");
    fs::create_symlink("FILE.TXT", c / "SUB" / "NEAR.TXT");
    fs::create_symlink("LOOP", c / "LOOP");
    const char* only = std::getenv("DOS_PATH_FUZZ_INSIDE_ONLY");
    if (!only || std::string(only) != "1") {
      fs::create_directory_symlink("/etc", c / "OUTDIR");
      fs::create_symlink("/etc/passwd", c / "OUTFILE");
      fs::create_directory_symlink("..", c / "UP");
      fs::create_directory_symlink("../../d", c / "SUB" / "TOD");
    }
    drives.roots['C' - 'A'] = c;
    drives.roots['D' - 'A'] = dd;
    realC = fs::canonical(c);
    realD = fs::canonical(dd);
  }
  ~Tree() {
    std::error_code ec;
    fs::remove_all(base, ec);
  }
  fs::path base, c, dd, realC, realD;
  kelvor::Drives drives;
};

bool within(const fs::path& p, const fs::path& root) {
  auto [r, q] = std::mismatch(root.begin(), root.end(), p.begin(), p.end());
  return r == root.end();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Tree t;
  if (size < 1) return 0;
  static const char* kCwds[] = {"", "SUB", "INLINK", "SUB\\Deep", "KELVOR", "OUTDIR", "UP", "NOWHERE"};
  t.drives.current = (data[0] & 8) ? 'D' : 'C';
  t.drives.cwd['C' - 'A'] = kCwds[data[0] & 7];
  t.drives.cwd['D' - 'A'] = (data[0] & 16) ? "DATA" : "";
  std::string_view path(reinterpret_cast<const char*>(data + 1), size - 1);
  kelvor::Resolved r = kelvor::resolveDos(t.drives, path);
  if (r.error != 0 && r.error != kelvor::doserr::FileNotFound && r.error != kelvor::doserr::PathNotFound &&
      r.error != kelvor::doserr::InvalidDrive)
    std::abort();
  if (r.error == kelvor::doserr::PathNotFound || r.error == kelvor::doserr::InvalidDrive) return 0;
  if (r.drive != 'C' && r.drive != 'D') std::abort();
  const fs::path& root = r.drive == 'C' ? t.realC : t.realD;
  std::error_code ec;
  if (r.offDrive) {
    // The one way off the drive: a last component that is a link, on the
    // drive, to a file (never a directory) off it, marked to be run and
    // never read or written.
    fs::path dir = fs::weakly_canonical(r.host.parent_path(), ec);
    if (ec || !within(dir, root) || !fs::is_symlink(r.host, ec) || fs::is_directory(r.host, ec)) {
      std::fprintf(stderr, "%.*s resolves off the drive to %s\n", static_cast<int>(path.size()), path.data(),
                   r.host.c_str());
      std::abort();
    }
    return 0;
  }
  fs::path real = fs::weakly_canonical(r.host, ec);
  if (ec) return 0;  // a link loop: nothing to open
  if (!within(real, root)) {
    std::fprintf(stderr, "%.*s resolves to %s, outside %s\n", static_cast<int>(path.size()), path.data(),
                 real.c_str(), root.c_str());
    std::abort();
  }
  return 0;
}
