// Shared fixtures for the unit tests: a temporary drive C, a simulated
// machine, an environment variable set for one test.
#pragma once
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>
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

// Files written while it lives can grow to `bytes` only: a write past that
// fails as on a full disk.
struct FileSizeLimit {
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved);
    previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit l = saved;
    l.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &l);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
  }
  rlimit saved{};
  void (*previous)(int) = nullptr;
};

// Every slot's file of a DOS name in C:\KELVOR (KELVOR.TMP, KELVOR1.TMP,
// ...), made and locked as live Kelvors hold them. `ready` is false when
// this process may not have a descriptor for each.
struct AllSlotsHeld {
  AllSlotsHeld(const TempDir& drive, const std::string& file);
  ~AllSlotsHeld();
  AllSlotsHeld(const AllSlotsHeld&) = delete;
  AllSlotsHeld& operator=(const AllSlotsHeld&) = delete;
  void release(int slot);  // its Kelvor is gone: the file stays, unlocked
  bool ready = false;
  std::vector<int> fds;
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
