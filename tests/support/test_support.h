// Shared fixtures for the unit tests: a temporary drive C, a simulated
// machine, an environment variable set for one test.
#pragma once
#include <filesystem>
#include <optional>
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

// Sets (or, for nullptr, removes) an environment variable for one test.
struct EnvSetting {
  EnvSetting(const char* name, const char* value);
  ~EnvSetting();
  EnvSetting(const EnvSetting&) = delete;
  EnvSetting& operator=(const EnvSetting&) = delete;
  std::string name_;
  std::optional<std::string> old_;
};

}  // namespace kelvor::test
