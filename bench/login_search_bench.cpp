// The login's search of a user file of 10,000 records, the worst cases: the
// password is in the last record, or in none. It must take under 5 ms.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "machine/machine.h"
#include "machine/sim/sim_backend.h"
#include "session/password.h"
#include "session/user_file.h"
#include "system/files.h"
#include "system/services.h"

namespace {

namespace fs = std::filesystem;

struct Home {
  Home() {
    std::random_device rd;
    dir = fs::temp_directory_path() / ("kelvor-bench-" + std::to_string(rd()));
    fs::create_directories(dir / "KELVOR");
    std::ofstream out(dir / "KELVOR" / "USER.LOG", std::ios::binary);
    for (int i = 0; i < 10'000; ++i) {
      std::string password = "P" + std::to_string(i);
      out << kelvor::scramblePassword(kelvor::field(password, 8)) << static_cast<char>('0' + i % 10)
          << kelvor::field("User number " + std::to_string(i), 25) << std::string(10, ' ');
    }
  }
  ~Home() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  fs::path dir;
};

void searchUserFile(benchmark::State& state, const char* typed) {
  Home home;
  kelvor::SimBackend backend;
  kelvor::Machine m(backend);
  m.drives.roots['C' - 'A'] = home.dir;
  for (auto _ : state) {
    // What the login does for a typed password: the file's test, its count, the search.
    bool found = kelvor::fileExists(m, kelvor::kUserFile) == 0 && kelvor::userRecordCount(m) >= 40 &&
                 kelvor::findUser(m, typed).has_value();
    benchmark::DoNotOptimize(found);
  }
}

void BM_LastRecord(benchmark::State& state) { searchUserFile(state, "P9999"); }
void BM_NoRecord(benchmark::State& state) { searchUserFile(state, "NOBODY"); }

}  // namespace

BENCHMARK(BM_LastRecord)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NoRecord)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
