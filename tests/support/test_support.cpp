/*
 * Implements the fixtures as scoped objects: constructors set up a directory, a drive or a
 * variable, and the destructors of TempDir and EnvSetting undo it.
 */
#include "support/test_support.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>

namespace kelvor::test {

namespace fs = std::filesystem;

TempDir::TempDir() {
  std::random_device rd;
  path = fs::temp_directory_path() / ("kelvor-test-" + std::to_string(rd()) + std::to_string(rd()));
  fs::create_directories(path);
}

TempDir::~TempDir() {
  std::error_code ec;
  // A test may have taken rights away from the directory, which would block its removal. The error
  // code keeps the destructor from throwing.
  fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path, ec);
}

void TempDir::write(const std::string& rel, const std::string& bytes) const {
  fs::path p = path / rel;
  fs::create_directories(p.parent_path());
  // The temporary stream closes at the end of this statement, so the bytes are readable on return.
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

EnvSetting::EnvSetting(const char* name, const char* value) : name_(name) {
  // Copied before the change, because setenv may invalidate the pointer. An unset variable leaves
  // old_ without a value, unlike an empty one.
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
