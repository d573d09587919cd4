// A simulated machine for the menu tests whose waits for a key go to the
// test, one call per wait; every other wait (seconds, ticks) simply passes.
#pragma once
#include "machine/machine.h"
#include "machine/sim/sim_backend.h"
#include "support/test_support.h"

namespace kelvor::test {

struct KeyScriptBackend : SimBackend {
  void wait(Machine& m, Micros deadline, bool wantKeys) override {
    if (wantKeys) return SimBackend::wait(m, deadline, wantKeys);
    clock = deadline;
  }
};

struct KeyScriptMachine {
  KeyScriptMachine() { m.drives.roots['C' - 'A'] = drive.path; }
  TempDir drive;
  KeyScriptBackend backend;
  Machine m{backend};
  uint8_t ch(int row, int col) const { return m.video.at(0, row - 1, col - 1).ch; }
  uint8_t attr(int row, int col) const { return m.video.at(0, row - 1, col - 1).attr; }
  std::string text(int row, int col, size_t n) const {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += static_cast<char>(ch(row, col + static_cast<int>(i)));
    return s;
  }
};

}  // namespace kelvor::test
