/*
 * Default answers for back ends that supply none of their own: poll waits on a child's descriptor,
 * and the host is asked for machine facts, free space and the terminal name.
 */
#include "machine/backend.h"

#include <poll.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <limits>

#include "machine/machine.h"

namespace kelvor {

bool Backend::waitChild(Machine&, int fd, Micros deadline, bool) {
  Micros left = std::max<Micros>(deadline - now(), 0);
  pollfd p{fd, POLLIN, 0};
  // Rounded up, so that 1 microsecond left waits 1 ms instead of spinning on a zero timeout. The
  // cap keeps the value within int, so a long wait can return false before its deadline.
  int ms = static_cast<int>(std::min<Micros>((left + 999) / 1000, 60'000));
  return poll(&p, 1, ms) > 0 && p.revents != 0;
}

SystemFacts Backend::systemFacts(const Machine& m) { return measureLinuxFacts(m); }

int64_t Backend::freeBytes(const Machine& m, char letter) const {
  if (letter < 'A' || letter > 'Z' || !m.drives.mapped(letter)) return -1;
  struct statvfs sv {};
  if (::statvfs(m.drives.roots[static_cast<size_t>(letter - 'A')]->c_str(), &sv) != 0) return -1;
  unsigned long long bytes = static_cast<unsigned long long>(sv.f_bavail) * sv.f_frsize;
  return static_cast<int64_t>(std::min<unsigned long long>(bytes, std::numeric_limits<int64_t>::max()));
}

std::string Backend::terminalName(const Machine&) const {
  const char* name = ::ttyname(0);
  return name ? name : "";
}

}  // namespace kelvor
