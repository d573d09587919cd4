// A machine with no keyboard and no screen, for a program that runs one
// command and ends (kelvor-admin's command line): its waits take real time,
// free space and the terminal's name are the real ones. Its time of day is
// the moment the command began, so that whatever one command writes carries
// one time.
#pragma once
#include "machine/backend.h"

namespace kelvor {

class HeadlessBackend : public Backend {
 public:
  explicit HeadlessBackend(Micros timeOfDay) : timeOfDay_(timeOfDay) {}

  Micros now() override;
  Micros timeOfDay() override { return timeOfDay_; }
  // Sleeps until `deadline`. A wait for a key is refused (std::runtime_error):
  // none will ever come.
  void wait(Machine& m, Micros deadline, bool wantKeys) override;
  void present(const Machine&) override {}
  void bell() override {}
  void playTone(int, Micros) override {}

 private:
  Micros timeOfDay_;
};

}  // namespace kelvor
