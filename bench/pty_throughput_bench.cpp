// Throughput of a child's output into the screen: a child writes 10 MB of
// text through its pty into page 0. The yardsticks: the same output through
// a plain pty whose reader throws it away (the least any terminal can cost),
// and through a tmux pane of the same size (detached: tmux keeps its screen,
// as page 0 is kept here, and neither draws on a terminal). Two kinds of
// text: a build log (ASCII, some colour) and a UTF-8 listing (accents, box
// drawing, some CJK). Runs alternate, and each figure is the median of them.
// Prints the times and their ratios to the plain pty; fails when ours is
// slower than tmux.
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "child_text.h"
#include "executor/executor.h"
#include "machine/machine.h"
#include "machine/sim/sim_backend.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kRuns = 7;

// cat into a pty of 80 x 25 whose master is read and thrown away.
double plainPty(const fs::path& text) {
  winsize ws{};
  ws.ws_row = 25;
  ws.ws_col = 80;
  int master = -1;
  auto start = Clock::now();
  pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
  if (pid < 0) {
    std::perror("forkpty");
    std::exit(2);
  }
  if (pid == 0) {
    execlp("cat", "cat", text.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  std::vector<char> buf(65536);
  for (;;) {
    ssize_t n = read(master, buf.data(), buf.size());
    if (n > 0) continue;
    if (n < 0 && errno == EINTR) continue;
    break;  // EIO: the child has closed its side
  }
  int status = 0;
  waitpid(pid, &status, 0);
  double s = std::chrono::duration<double>(Clock::now() - start).count();
  close(master);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "cat did not run\n");
    std::exit(2);
  }
  return s;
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
  std::string run = t + "new-session -d -x 80 -y 25 \"cat '" + text.string() + "'; " + t + "wait-for -S done\" && " +
                    t + "wait-for done";
  int rc = std::system(run.c_str());
  double s = std::chrono::duration<double>(Clock::now() - start).count();
  std::system((t + "kill-server 2>/dev/null").c_str());
  if (rc != 0) {
    std::fprintf(stderr, "tmux did not run\n");
    std::exit(2);
  }
  return s;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main() {
  fs::path dir = fs::temp_directory_path() / ("kelvor-bench-" + std::to_string(getpid()));
  fs::create_directories(dir);
  bool haveTmux = std::system("command -v tmux >/dev/null 2>&1") == 0;
  struct Kind {
    const char* name;
    kelvor::bench::LineOf lineOf;
  };
  const Kind kinds[] = {{"build log", kelvor::bench::logLine},
                        {"UTF-8 tree", kelvor::bench::treeLine},
                        {"escapes", kelvor::bench::escapeLine}};
  bool ok = true;
  std::printf("10 MB through the pty into the screen, median of %d alternating runs\n", kRuns);
  std::printf("%-12s %10s %10s %10s %10s %10s\n", "", "plain pty", "kelvor", "tmux", "kelvor/pty", "tmux/pty");
  for (const Kind& k : kinds) {
    fs::path text = dir / "text";
    kelvor::bench::writeText(text, k.lineOf);
    std::vector<double> times[3];
    for (int i = 0; i < kRuns; ++i) {
      times[0].push_back(plainPty(text));
      times[1].push_back(ours(dir, text));
      if (haveTmux) times[2].push_back(tmux(text));
    }
    double pty = median(times[0]), kel = median(times[1]);
    if (haveTmux) {
      double tm = median(times[2]);
      std::printf("%-12s %8.3f s %8.3f s %8.3f s %9.2fx %9.2fx\n", k.name, pty, kel, tm, kel / pty, tm / pty);
      ok = ok && kel <= tm;
    } else {
      std::printf("%-12s %8.3f s %8.3f s %10s %9.2fx %10s\n", k.name, pty, kel, "-", kel / pty, "-");
    }
  }
  fs::remove_all(dir);
  if (haveTmux) std::printf("no slower than tmux: %s\n", ok ? "yes" : "NO");
  return ok ? 0 : 1;
}
