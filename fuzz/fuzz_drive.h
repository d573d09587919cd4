// A drive C in a temporary directory for the fuzz targets that read files
// the way Kelvor does, with a simulated machine on it. Made once per run and
// removed at exit.
#pragma once
#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include "machine/machine.h"
#include "machine/sim/sim_backend.h"

namespace kelvor::fuzz {

struct Drive {
  Drive() {
    // TMPDIR on a memory file system keeps the file-reading targets fast.
    const char* tmp = std::getenv("TMPDIR");
    std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/kelvor-fuzz-XXXXXX";
    if (!::mkdtemp(dir.data())) std::abort();
    root = dir;
    std::filesystem::create_directories(root / "KELVOR");
    m.drives.roots['C' - 'A'] = root;
  }
  ~Drive() {
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
  void write(const std::string& rel, std::string_view bytes) const {
    std::ofstream(root / rel, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  std::string read(const std::string& rel) const {
    std::ifstream in(root / rel, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::filesystem::path root;
  SimBackend backend;
  Machine m{backend};
};

inline Drive& drive() {
  static Drive d;
  return d;
}

}  // namespace kelvor::fuzz
