// Drawing one menu level: nine catalogue lookups, each opening and closing
// the index and a record file afresh, then the box and the picker. The
// catalogue is read again for every level shown, so this must stay under
// 1 ms; the program exits 1 when it does not.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "menu/cascading_menu.h"
#include "machine/sim/sim_backend.h"

namespace {

namespace fs = std::filesystem;
constexpr double kLimitMicros = 1000;

// Nine entries on the first level, written as the administration program lays them out.
void writeCatalogue(const fs::path& home) {
  fs::create_directories(home);
  std::string index(9, 'X'), records;
  for (int i = 1; i <= 9; ++i) {
    std::string r = "Program " + std::to_string(i);
    r.resize(25, ' ');
    std::string d = "C:\\PROG" + std::to_string(i) + "\\";
    d.resize(25, ' ');
    records += r + d + "PROG.EXE    " + std::string(30, ' ') + "0NN";
  }
  std::ofstream(home / "MSTRPRG.NDX", std::ios::binary) << index;
  std::ofstream(home / "MSTRPRG1.LOG", std::ios::binary) << records;
}

void BM_DrawMenuLevel(benchmark::State& state) {
  std::random_device rd;
  fs::path drive = fs::temp_directory_path() / ("kelvor-bench-" + std::to_string(rd()));
  writeCatalogue(drive / "KELVOR");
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
BENCHMARK(BM_DrawMenuLevel)->Unit(benchmark::kMicrosecond);

class LimitReporter : public benchmark::ConsoleReporter {
 public:
  bool over = false;
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs)
      if (r.error_occurred || r.GetAdjustedRealTime() > kLimitMicros) over = true;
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
