// Shared fixtures for the unit tests: a temporary drive C and a simulated machine.
#pragma once
#include <filesystem>
#include <string>
#include "machine/machine.h"
#include "machine/sim/sim_backend.h"

namespace kelvor::test {

// A fresh host directory, removed again at the end of the test.
struct TempDir {
  TempDir();
  ~TempDir();
  std::filesystem::path path;
  void write(const std::string& rel, const std::string& bytes) const;
  std::string read(const std::string& rel) const;
};

// A simulated machine whose drive C is a temporary directory.
struct SimMachine {
  SimMachine();
  TempDir drive;
  SimBackend backend;
  Machine m{backend};
  // Row (1-based) of page 0 as text, CP437 bytes.
  std::string row(int r) const;
};

}  // namespace kelvor::test
