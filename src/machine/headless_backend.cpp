#include "machine/headless_backend.h"

#include <time.h>

#include <stdexcept>

namespace kelvor {

Micros HeadlessBackend::now() { return monotonicNow(); }

void HeadlessBackend::wait(Machine&, Micros deadline, bool wantKeys) {
  if (wantKeys) throw std::runtime_error("waits for a key, and a command has no keyboard");
  Micros left = deadline - now();
  if (left <= 0) return;
  timespec pause{static_cast<time_t>(left / kSecond), static_cast<long>(left % kSecond) * 1000};
  ::nanosleep(&pause, nullptr);  // a signal ends it early, as the machine allows any wait
}

}  // namespace kelvor
