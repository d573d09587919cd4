#include "machine/sim/sim_backend.h"

#include <algorithm>
#include "machine/machine.h"

namespace kelvor {

void SimBackend::wait(Machine& m, Micros deadline, bool wantKeys) {
  if (target > clock) {
    clock = std::min(deadline, target);
    return;
  }
  if (script) {
    script(m);
    return;
  }
  // Without a script, time simply runs to the deadline; a program that waits
  // an hour of virtual time for a key nobody types has stalled.
  if (deadline == kNever) throw SimStalled("the program waits for ever");
  keyWaitTime_ = wantKeys && m.keys.empty() ? keyWaitTime_ + (deadline - clock) : 0;
  if (keyWaitTime_ > 3600 * kSecond) throw SimStalled("the program waits for a key that nobody types");
  clock = deadline;
}

}  // namespace kelvor
