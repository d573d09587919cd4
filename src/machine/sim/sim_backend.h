// The simulated machine: a virtual clock that only the script moves, and a
// screen that stays in memory.
#pragma once
#include <functional>
#include <stdexcept>
#include <vector>
#include "machine/backend.h"
#include "machine/speaker.h"

namespace kelvor {

// The program waits for a key and nothing will ever type one.
struct SimStalled : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class SimBackend : public Backend {
 public:
  // The machine's clock; only waits move it, always forward.
  Micros clock = 0;
  // The time of day runs this far from the machine's clock.
  Micros dayShift = 0;
  // A scripted wait lets virtual time run until this moment.
  Micros target = 0;
  // Called whenever the program waits and no scripted wait is running: the
  // script queues keys, starts a wait, checks the screen, or ends the run.
  std::function<void(Machine&)> script;
  int64_t bells = 0;
  // How often the program went to sleep (wait and waitChild calls).
  int64_t waits = 0;
  std::vector<Tone> played;

  Micros now() override { return clock; }
  Micros timeOfDay() override { return clock + dayShift; }
  // Sets the time of day as a user would; the machine's clock goes on as before.
  void setTimeOfDay(Micros t) { dayShift = t - clock; }
  void wait(Machine& m, Micros deadline, bool wantKeys) override;
  void present(const Machine&) override {}
  void bell() override { ++bells; }
  void playTone(int hz, Micros length) override { played.push_back(Tone{hz, length}); }
  bool waitChild(Machine& m, int fd, Micros deadline, bool wantKeys) override;
  void childWoken() override { childQuiet_ = false; }
  // Fixed facts, so that a scenario sees the same box on every machine. The
  // environment can set the current drive's space and label:
  // KELVOR_FREE_BYTES_C, KELVOR_TOTAL_BYTES_C, KELVOR_DISK_LABEL_C.
  SystemFacts systemFacts(const Machine& m) override;
  // KELVOR_FREE_BYTES_<L> in the environment, else the real disk's.
  int64_t freeBytes(const Machine& m, char letter) const override;
  // KELVOR_TERMINAL in the environment; without it the terminal has no name.
  std::string terminalName(const Machine& m) const override;

  // A child that has written nothing for this long (real time) is quiet.
  static constexpr Micros kQuiet = 100'000;

 private:
  Micros keyWaitTime_ = 0;
  bool childQuiet_ = false;
  Micros quietTime_ = 0;  // virtual time a quiet child has waited with no script
};

}  // namespace kelvor
