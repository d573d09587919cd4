// Throughput of a child's output into the screen: a child writes 10 MB of
// text through its pty into page 0, and, as the yardstick, the same output
// goes through a tmux pane of the same size (detached: tmux keeps its
// screen, as page 0 is kept here, and neither draws on a terminal). Two
// kinds of text: a build log (ASCII, some colour) and a UTF-8 listing
// (box drawing, accents). Prints the times; fails when ours is slower.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "executor/executor.h"
#include "machine/machine.h"
#include "machine/sim/sim_backend.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr size_t kBytes = 10 << 20;
constexpr int kRuns = 3;

// Lines like a build log: plain text, every eighth line in colour.
std::string logLine(size_t i) {
  std::string line = (i % 8 == 0) ? "\x1b[1;32mok\x1b[0m " : "";
  line += "line " + std::to_string(i) + " ";
  while (line.size() < 79) line += static_cast<char>('a' + (line.size() + i) % 26);
  return line + "\n";
}

// Lines like a tree listing in UTF-8.
std::string treeLine(size_t i) {
  std::string line = "\u2502 \u00e9t\u00e9 " + std::to_string(i) + " ";
  for (int k = 0; k < 20; ++k) line += "\u2500";
  return line + " \u2713 fin\n";
}

void writeText(const fs::path& file, std::string (*lineOf)(size_t)) {
  std::ofstream out(file, std::ios::binary);
  for (size_t n = 0, i = 0; n < kBytes; ++i) {
    std::string line = lineOf(i);
    out << line;
    n += line.size();
  }
}

double ours(const fs::path& drive, const fs::path& text) {
  std::ofstream(drive / "CAT.BAT") << "#!/bin/sh\nexec cat '" << text.string() << "'\n";
  chmod((drive / "CAT.BAT").c_str(), 0755);
  kelvor::SimBackend backend;
  kelvor::Machine m(backend);
  m.drives.roots['C' - 'A'] = drive;
  kelvor::Executor e;
  kelvor::executorStartUp(m, e);
  auto start = Clock::now();
  int status = kelvor::runSwapped(m, e, std::string("C:\\CAT.BAT") + '\0', kelvor::commandTailOf(""));
  double s = std::chrono::duration<double>(Clock::now() - start).count();
  if (status != 0 || e.exitCode != 0) {
    std::fprintf(stderr, "the child did not run: status %d, exit code %d\n", status, e.exitCode);
    std::exit(2);
  }
  return s;
}

double tmux(const fs::path& text) {
  std::string socket = "kelvor-bench-" + std::to_string(getpid());
  std::string t = "tmux -L " + socket + " -f /dev/null ";
  auto start = Clock::now();
  std::string run = t + "new-session -d -x 80 -y 25 \"cat '" + text.string() + "'; " + t +
                    "wait-for -S done\" && " + t + "wait-for done";
  int rc = std::system(run.c_str());
  double s = std::chrono::duration<double>(Clock::now() - start).count();
  std::system((t + "kill-server 2>/dev/null").c_str());
  if (rc != 0) {
    std::fprintf(stderr, "tmux did not run\n");
    std::exit(2);
  }
  return s;
}

}  // namespace

int main() {
  fs::path dir = fs::temp_directory_path() / ("kelvor-bench-" + std::to_string(getpid()));
  fs::create_directories(dir);
  struct Kind {
    const char* name;
    std::string (*lineOf)(size_t);
  };
  const Kind kinds[] = {{"build log", logLine}, {"UTF-8 tree", treeLine}};
  bool ok = true;
  std::printf("10 MB through the pty into the screen, best of %d\n", kRuns);
  std::printf("%-12s %12s %12s\n", "", "kelvor", "tmux");
  for (const Kind& k : kinds) {
    fs::path text = dir / "text";
    writeText(text, k.lineOf);
    double best[2] = {1e9, 1e9};
    for (int i = 0; i < kRuns; ++i) {
      best[0] = std::min(best[0], ours(dir, text));
      best[1] = std::min(best[1], tmux(text));
    }
    std::printf("%-12s %10.3f s %10.3f s\n", k.name, best[0], best[1]);
    ok = ok && best[0] <= best[1];
  }
  fs::remove_all(dir);
  std::printf("no slower than tmux: %s\n", ok ? "yes" : "NO");
  return ok ? 0 : 1;
}
