// DOS path resolution: no DOS name, whatever its dots, slashes, drive
// letters or letter case, is reached as anything outside its drive's
// directory, symbolic links included. The drive holds a link inside it
// (INLINK to SUB) and links that lead out (OUTDIR to /etc, OUTFILE to
// /etc/passwd, UP to ..); a path counts by what its descriptor is.
//
// With DOS_PATH_FUZZ_INSIDE_ONLY=1 in the environment the links that lead
// out are left out, for runs of the rest while they are known to escape.
// A link as the last component to a file off the drive (OUTFILE) resolves,
// marked `offDrive`: a program an administrator linked in, run but never
// read or written; it counts by where the link itself lies.
//
// A thread swaps names of drive C for links off it all the while
// (RENAME_EXCHANGE, as a racing local user does): what each path is reached
// as, by descriptor, must still be something of the drive's own tree.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <set>
#include <thread>
#include <utility>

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
    // The twins the swapper exchanges with a directory and a file of drive C.
    fs::create_directory_symlink("/etc", c / "SUB.TWIN");
    fs::create_symlink("/etc/passwd", c / "SUB" / "FILE.TXT.TWIN");
    drives.roots['C' - 'A'] = c;
    drives.roots['D' - 'A'] = dd;
    realC = fs::canonical(c);
    realD = fs::canonical(dd);
    // Swaps move names, never what they name: each drive's tree keeps its objects.
    for (const auto& [root, ids] : {std::pair{c, &insideC}, std::pair{dd, &insideD}}) {
      ids->insert(idOf(root));
      for (const fs::directory_entry& e : fs::recursive_directory_iterator(root)) ids->insert(idOf(e.path()));
    }
    swapper = std::thread([this] {
      const std::pair<fs::path, fs::path> pairs[] = {{c / "SUB", c / "SUB.TWIN"},
                                                     {c / "SUB" / "FILE.TXT", c / "SUB" / "FILE.TXT.TWIN"}};
      for (size_t i = 0; !stop.load(std::memory_order_relaxed); ++i) {
        const auto& [a, b] = pairs[i % 2];
        ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE);
      }
    });
  }
  ~Tree() {
    stop = true;
    swapper.join();
    std::error_code ec;
    fs::remove_all(base, ec);
  }
  static std::pair<dev_t, ino_t> idOf(const fs::path& p) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0) std::abort();
    return {st.st_dev, st.st_ino};
  }
  fs::path base, c, dd, realC, realD;
  std::set<std::pair<dev_t, ino_t>> insideC, insideD;
  std::atomic<bool> stop{false};
  std::thread swapper;
  kelvor::Drives drives;
};

bool inside(int fd, const std::set<std::pair<dev_t, ino_t>>& ids) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 && ids.count({st.st_dev, st.st_ino}) == 1;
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
  // What the path is reached as, by descriptor: its directory and the file
  // lie in the drive's own tree; the one way off it is a last component that
  // is a link to a file (never a directory) off the drive, opened only to be
  // run (O_PATH) and marked so.
  const auto& ids = r.drive == 'C' ? t.insideC : t.insideD;
  for (kelvor::Reach how : {kelvor::Reach::Data, kelvor::Reach::Program}) {
    kelvor::Reached at = kelvor::reachDos(t.drives, path, how == kelvor::Reach::Data ? O_RDONLY : O_PATH, how);
    bool escaped = (at.dir.valid() && !inside(at.dir.get(), ids)) ||
                   (at.file.valid() && !at.offDrive && !inside(at.file.get(), ids));
    if (at.offDrive) {
      struct stat st {};
      escaped = escaped || how != kelvor::Reach::Program || (::fcntl(at.file.get(), F_GETFL) & O_PATH) == 0 ||
                ::fstat(at.file.get(), &st) != 0 || S_ISDIR(st.st_mode);
    }
    if (escaped) {
      std::fprintf(stderr, "%.*s is reached off the drive (%s)\n", static_cast<int>(path.size()), path.data(),
                   at.host.c_str());
      std::abort();
    }
  }
  return 0;
}
