// The login's search of a user file of 1,000, 10,000 and 100,000 records,
// the worst case (the password is in the last record), against the floor
// measured in the same run: one read of the whole file into a ready buffer
// and one memcmp per record. The search should stay within 5 times the floor
// and under 3 ms for 100,000 records; the program exits 1 when it does not.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include "machine/machine.h"
#include "machine/sim/sim_backend.h"
#include "session/password.h"
#include "session/user_file.h"
#include "system/files.h"
#include "system/services.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr double kMaxRatio = 5;
constexpr double kMaxMillisAt100k = 3;

std::string passwordOf(int i) { return "P" + std::to_string(i); }

struct Home {
  explicit Home(int records) {
    std::random_device rd;
    dir = fs::temp_directory_path() / ("kelvor-bench-" + std::to_string(rd()));
    fs::create_directories(dir / "KELVOR");
    std::ofstream out(dir / "KELVOR" / "USER.LOG", std::ios::binary);
    for (int i = 0; i < records; ++i)
      out << kelvor::scramblePassword(kelvor::field(passwordOf(i), 8)) << static_cast<char>('0' + i % 10)
          << kelvor::field("User number " + std::to_string(i), 25) << std::string(10, ' ');
  }
  ~Home() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  fs::path dir;
};

// What the login does for a typed password: the file's test, its count, the search.
bool kelvorSearch(kelvor::Machine& m, const std::string& typed) {
  return kelvor::fileExists(m, kelvor::kUserFile) == 0 && kelvor::userRecordCount(m) >= 0 &&
         kelvor::findUser(m, typed).has_value();
}

// The least any search can do: read the file once, compare each record once.
bool floorSearch(const fs::path& file, std::vector<char>& buf, const std::string& stored) {
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  ssize_t n = ::read(fd, buf.data(), buf.size());
  ::close(fd);
  for (ssize_t at = 0; at + 44 <= n; at += 44)
    if (std::memcmp(buf.data() + at, stored.data(), 8) == 0) return true;
  return false;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

template <typename F>
double timeOnce(F&& f) {
  auto t0 = Clock::now();
  bool found = f();
  auto t1 = Clock::now();
  if (!found) {
    std::fprintf(stderr, "the password was not found\n");
    std::exit(2);
  }
  return std::chrono::duration<double, std::micro>(t1 - t0).count();
}

}  // namespace

int main() {
  bool over = false;
  std::printf("%9s %12s %12s %7s\n", "records", "kelvor us", "floor us", "ratio");
  for (int records : {1'000, 10'000, 100'000}) {
    Home home(records);
    kelvor::SimBackend backend;
    kelvor::Machine m(backend);
    m.drives.roots['C' - 'A'] = home.dir;
    const std::string typed = passwordOf(records - 1);
    const std::string stored = kelvor::scramblePassword(kelvor::field(typed, 8));
    std::vector<char> buf(static_cast<size_t>(records) * 44 + 1);
    fs::path file = home.dir / "KELVOR" / "USER.LOG";
    int rounds = std::max(50, 2'000'000 / records);
    std::vector<double> kt, ft;
    for (int i = 0; i < rounds; ++i) {  // interleaved, so that both see the same machine load
      kt.push_back(timeOnce([&] { return kelvorSearch(m, typed); }));
      ft.push_back(timeOnce([&] { return floorSearch(file, buf, stored); }));
    }
    double k = median(kt), f = median(ft), ratio = k / f;
    std::printf("%9d %12.1f %12.1f %7.2f\n", records, k, f, ratio);
    if (ratio > kMaxRatio || (records == 100'000 && k > kMaxMillisAt100k * 1000)) over = true;
  }
  std::printf("goal: within %.0f x the floor, under %.0f ms for 100,000 records: %s\n", kMaxRatio, kMaxMillisAt100k,
              over ? "MISSED" : "met");
  return over ? 1 : 0;
}
