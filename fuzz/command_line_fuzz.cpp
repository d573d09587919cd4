// The command interpreter's splitting: whatever a line holds (quotes,
// semicolons, pipes, redirections, $(...)), no host shell is started for it.
// A command runs a file of the drive with the line's words as separate
// arguments; /bin/sh appears only as the interactive shell ("sh -i", no
// line), and the exec fallback for a script without "#!" hands the script
// file itself to sh, never "-c" with a line.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "executor/command_interpreter.h"
#include "fuzz_drive.h"

namespace fs = std::filesystem;

namespace {

void program(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::FILE* f = std::fopen(p.c_str(), "w");
  if (!f) std::abort();
  std::fputs(text.c_str(), f);
  std::fclose(f);
  fs::permissions(p, fs::perms::owner_all);
}

struct Setup {
  Setup() : d(kelvor::fuzz::drive()) {
    program(d.root / "TOOLS" / "RUN.BAT", "echo no hash-bang line\n");
    program(d.root / "TOOLS" / "GO", "#!/bin/sh\necho go\n");
    program(d.root / "KELVOR" / "ADMIN.EXE", "#!/bin/sh\n");
    program(d.root / "COMMAND.COM", "#!/bin/sh\nexec sh\n");
    fs::create_directories(d.root / "EMPTY");
    root = fs::canonical(d.root);
  }
  kelvor::fuzz::Drive& d;
  fs::path root;
};

bool within(const fs::path& p, const fs::path& r) {
  auto [a, b] = std::mismatch(r.begin(), r.end(), p.begin(), p.end());
  return a == r.end();
}

void check(const Setup& s, const kelvor::ChildCommand& c, std::string_view line) {
  if (c.nothing || c.error) {
    if (!c.file.empty() || !c.args.empty()) std::abort();
    return;
  }
  if (c.args.empty()) std::abort();
  if (c.file == "/bin/sh") {
    if (c.args != std::vector<std::string>{"sh", "-i"}) std::abort();
    return;
  }
  // The file exec gets lies on the drive; the fallback for a script without
  // "#!" runs "sh FILE ARGS...", so no argument is ever a "-c" line for sh.
  std::error_code ec;
  fs::path real = fs::weakly_canonical(c.file, ec);
  if (ec || !within(real, s.root) || !fs::is_regular_file(real, ec)) {
    std::fprintf(stderr, "line \"%.*s\" runs %s\n", static_cast<int>(line.size()), line.data(), c.file.c_str());
    std::abort();
  }
  std::string name = real.filename().string();
  if ((name == "sh" || name == "bash" || name == "dash") && c.args.size() > 1 && c.args[1] == "-c") std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Setup s;
  if (size < 1) return 0;
  kelvor::Machine& m = s.d.m;
  // The first byte: the current directory, a DOS search path or none, and
  // which of the two entries is used; the rest is the line.
  m.drives.current = 'C';
  m.drives.cwd['C' - 'A'] = (data[0] & 1) ? "TOOLS" : "";
  if (data[0] & 2) {
    m.env["PATH"] = "C:\\TOOLS;C:\\KELVOR";
  } else {
    m.env.erase("PATH");
  }
  std::string_view line(reinterpret_cast<const char*>(data + 1), size - 1);
  if (data[0] & 4) {
    check(s, kelvor::commandForLine(m, line), line);
  } else {
    // A program name (up to the first blank) and its command tail.
    size_t cut = std::min(line.find(' '), line.size());
    check(s, kelvor::commandForProgram(m, line.substr(0, cut), line.substr(cut)), line);
  }
  for (const std::string& w : kelvor::splitCommandLine(line))
    if (w.find('"') != std::string::npos) std::abort();
  return 0;
}
