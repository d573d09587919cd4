// Drawing one menu level: nine catalogue lookups, each opening and closing
// the index and a record file afresh, then the box and the picker. The
// catalogue is read again for every level shown, so one level must stay
// under 0.3 ms whether the catalogue's files are named in capitals or in
// small letters (each DOS name then resolves in another letter case), with
// 10 or 1,000 other files beside them in C:\KELVOR. The program exits 1
// when a case misses that.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "machine/sim/sim_backend.h"
#include "menu/cascading_menu.h"

namespace {

namespace fs = std::filesystem;
constexpr double kLimitMicros = 300;

std::string named(const std::string& name, bool smallLetters) {
  std::string s = name;
  if (smallLetters)
    for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return s;
}

// Nine entries on the first level, written as the administration program lays them out.
void writeCatalogue(const fs::path& home, bool smallLetters, int otherFiles) {
  fs::create_directories(home);
  std::string index(9, 'X'), records;
  for (int i = 1; i <= 9; ++i) {
    std::string r = "Program " + std::to_string(i);
    r.resize(25, ' ');
    std::string d = "C:\\PROG" + std::to_string(i) + "\\";
    d.resize(25, ' ');
    records += r + d + "PROG.EXE    " + std::string(30, ' ') + "0NN";
  }
  std::ofstream(home / named("MSTRPRG.NDX", smallLetters), std::ios::binary) << index;
  std::ofstream(home / named("MSTRPRG1.LOG", smallLetters), std::ios::binary) << records;
  for (int i = 0; i < otherFiles; ++i) std::ofstream(home / named("FILE" + std::to_string(i) + ".DAT", smallLetters));
}

void BM_DrawMenuLevel(benchmark::State& state, bool smallLetters) {
  std::random_device rd;
  fs::path drive = fs::temp_directory_path() / ("kelvor-bench-" + std::to_string(rd()));
  writeCatalogue(drive / "KELVOR", smallLetters, static_cast<int>(state.range(0)));
  kelvor::SimBackend backend;
  kelvor::Machine m(backend);
  m.drives.roots['C' - 'A'] = drive;
  kelvor::Kelvor k(m);
  k.config.boxAttr = 0x1E;
  k.config.highlightAttr = 0x70;
  kelvor::MenuState s;
  for (auto _ : state) {
    m.pushKey(kelvor::key::Esc);  // leaves the level as soon as it is drawn
    benchmark::DoNotOptimize(kelvor::runMenu(k, s));
  }
  if (s.itemTable[8].title.substr(0, 9) != "Program 9") state.SkipWithError("the level was not read");
  std::error_code ec;
  fs::remove_all(drive, ec);
}
BENCHMARK_CAPTURE(BM_DrawMenuLevel, capitals, false)->Arg(10)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_DrawMenuLevel, small_letters, true)->Arg(10)->Arg(1000)->Unit(benchmark::kMicrosecond);

class LimitReporter : public benchmark::ConsoleReporter {
 public:
  bool over = false;
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      bool missed = r.error_occurred || r.GetAdjustedRealTime() > kLimitMicros;
      if (missed) over = true;
      std::printf("    %s: %.1f us of %.0f us%s\n", r.benchmark_name().c_str(), r.GetAdjustedRealTime(), kLimitMicros,
                  missed ? "  MISSED" : "");
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  LimitReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return reporter.over ? 1 : 0;
}
