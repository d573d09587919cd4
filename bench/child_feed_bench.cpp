// The processor's share of a child's output: 10 MB of text fed to the
// child's screen in reads of the size a pty gives, with no pty in between,
// and through the scanner alone. Prints MB/s, the median of several runs.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "child_text.h"
#include "executor/child_screen.h"
#include "machine/machine.h"
#include "machine/sim/sim_backend.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRuns = 5;
constexpr size_t kRead = 4095;  // what a pty gives at a time, and never on a character's boundary

double seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

double screen(const std::string& text) {
  kelvor::SimBackend backend;
  kelvor::Machine m(backend);
  std::string answers;
  kelvor::ChildScreen s(m, kelvor::kRows, answers);
  auto start = Clock::now();
  for (size_t i = 0; i < text.size(); i += kRead) s.feed(std::string_view(text).substr(i, kRead));
  return seconds(start);
}

double scanner(const std::string& text) {
  kelvor::OutputScanner scan;
  kelvor::ScannedOutput out;
  size_t total = 0;
  auto start = Clock::now();
  for (size_t i = 0; i < text.size(); i += kRead) {
    out.clear();
    scan.scan(std::string_view(text).substr(i, kRead), out);
    total += out.bytes.size();
  }
  double s = seconds(start);
  if (total == 0) std::printf("nothing scanned\n");
  return s;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

// An argument runs only the kind it names ("log", "utf8" or "escapes") through the screen alone, for a profiler.
int main(int argc, char** argv) {
  struct Kind {
    const char* name;
    kelvor::bench::LineOf lineOf;
  };
  const Kind kinds[] = {{"build log", kelvor::bench::logLine},
                        {"UTF-8 tree", kelvor::bench::treeLine},
                        {"escapes", kelvor::bench::escapeLine}};
  if (argc > 1) {
    std::string only = argv[1];
    std::string text = kelvor::bench::text(only == "log"       ? kelvor::bench::logLine
                                           : only == "escapes" ? kelvor::bench::escapeLine
                                                               : kelvor::bench::treeLine);
    for (int i = 0; i < kRuns; ++i) screen(text);
    return 0;
  }
  std::printf("10 MB fed in reads of %zu bytes, median of %d runs\n", kRead, kRuns);
  std::printf("%-12s %12s %12s\n", "", "screen", "scanner");
  for (const Kind& k : kinds) {
    std::string text = kelvor::bench::text(k.lineOf);
    std::vector<double> times[2];
    for (int i = 0; i < kRuns; ++i) {
      times[0].push_back(screen(text));
      times[1].push_back(scanner(text));
    }
    double mb = static_cast<double>(text.size()) / 1e6;
    std::printf("%-12s %7.0f MB/s %7.0f MB/s\n", k.name, mb / median(times[0]), mb / median(times[1]));
  }
  return 0;
}
