#include "machine/backend.h"

#include <poll.h>

#include <algorithm>

namespace kelvor {

bool Backend::waitChild(Machine&, int fd, Micros deadline, bool) {
  Micros left = std::max<Micros>(deadline - now(), 0);
  pollfd p{fd, POLLIN, 0};
  int ms = static_cast<int>(std::min<Micros>((left + 999) / 1000, 60'000));
  return poll(&p, 1, ms) > 0 && p.revents != 0;
}

SystemFacts Backend::systemFacts(const Machine& m) { return measureLinuxFacts(m); }

}  // namespace kelvor
