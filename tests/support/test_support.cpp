#include "support/test_support.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>

#include "executor/instance_file.h"

namespace kelvor::test {

namespace fs = std::filesystem;

TempDir::TempDir() {
  std::random_device rd;
  path = fs::temp_directory_path() / ("kelvor-test-" + std::to_string(rd()) + std::to_string(rd()));
  fs::create_directories(path);
}

TempDir::~TempDir() {
  std::error_code ec;
  fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path, ec);
}

void TempDir::write(const std::string& rel, const std::string& bytes) const {
  fs::path p = path / rel;
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

std::string TempDir::read(const std::string& rel) const {
  std::ifstream in(path / rel, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

SimMachine::SimMachine() { m.drives.roots['C' - 'A'] = drive.path; }

std::string SimMachine::row(int r) const {
  std::string s;
  for (int c = 0; c < kCols; ++c) s += static_cast<char>(m.video.at(0, r - 1, c).ch);
  return s;
}

AllSlotsHeld::AllSlotsHeld(const TempDir& drive, const std::string& file) {
  rlimit l{};
  rlim_t want = kInstanceSlots + 64;
  if (getrlimit(RLIMIT_NOFILE, &l) != 0 || l.rlim_max < want) return;
  if (l.rlim_cur < want) {
    l.rlim_cur = want;
    if (setrlimit(RLIMIT_NOFILE, &l) != 0) return;
  }
  fs::create_directories(drive.path / "KELVOR");
  for (int n = 0; n < kInstanceSlots; ++n) {
    std::string name = slotName("C:\\KELVOR\\" + file, n).substr(10);
    int fd = open((drive.path / "KELVOR" / name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;
    fds.push_back(fd);
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) return;
  }
  ready = true;
}

AllSlotsHeld::~AllSlotsHeld() {
  for (int fd : fds) close(fd);
}

void AllSlotsHeld::release(int slot) {
  close(fds[static_cast<size_t>(slot)]);
  fds[static_cast<size_t>(slot)] = -1;
}

EnvSetting::EnvSetting(const char* name, const char* value) : name_(name) {
  if (const char* old = std::getenv(name)) old_ = old;
  if (value) {
    ::setenv(name, value, 1);
  } else {
    ::unsetenv(name);
  }
}

EnvSetting::~EnvSetting() {
  if (old_) {
    ::setenv(name_.c_str(), old_->c_str(), 1);
  } else {
    ::unsetenv(name_.c_str());
  }
}

}  // namespace kelvor::test
