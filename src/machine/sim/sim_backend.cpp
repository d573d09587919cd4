#include "machine/sim/sim_backend.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <optional>
#include <string>
#include "machine/machine.h"

namespace kelvor {

namespace {

bool readable(int fd, Micros timeout) {
  pollfd p{fd, POLLIN, 0};
  int n;
  do {
    n = poll(&p, 1, static_cast<int>(timeout / 1000));
  } while (n < 0 && errno == EINTR);
  return n > 0 && p.revents != 0;
}

// A number the scenario set in the environment; none when it is unset or
// not a whole number.
std::optional<int64_t> numberSetting(const Machine& m, const std::string& name) {
  auto it = m.env.find(name);
  if (it == m.env.end()) return std::nullopt;
  const std::string& text = it->second;
  int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

void SimBackend::wait(Machine& m, Micros deadline, bool wantKeys) {
  ++waits;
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

// A child program runs in real time even here, while the virtual clock
// stands for the machine's own time:
// - Until the child is quiet (a real poll of kQuiet saw no output), every
//   call waits for it for real and the virtual clock moves on by the real
//   time spent, at most to the deadline and the end of a running wait, or
//   with no wait running to the next tick: until the script has had its
//   turn, a busy child runs tick by tick, however far off the next thing
//   due is.
// - Once it is quiet, a scripted `wait` runs on in virtual time alone: each
//   call only looks at the fd and moves the clock to the deadline, so that
//   an idle countdown of thousands of ticks passes at once. Output, input
//   sent to the child (childWoken) and every run of the script make it
//   unquiet again.
// - Quiet with no wait running, the script has its turn (checks, keys, the
//   next wait). Without a script, time runs on as in a wait without end;
//   an hour of virtual time with a quiet child is a stall.
bool SimBackend::waitChild(Machine& m, int fd, Micros deadline, bool) {
  ++waits;
  bool waiting = target > clock;
  if (childQuiet_ && !waiting && script) {
    childQuiet_ = false;
    script(m);
    return false;
  }
  Micros until = std::max(clock, waiting ? std::min(deadline, target) : deadline);
  if (!childQuiet_) {
    if (!waiting) until = std::max(clock, std::min(until, tickStart(tickIndex(clock) + 1)));
    Micros start = monotonicNow();
    bool ready = readable(fd, kQuiet);
    if (ready) {
      clock = std::min(until, clock + (monotonicNow() - start));
      return true;
    }
    childQuiet_ = true;
    quietTime_ = 0;
  } else if (readable(fd, 0)) {
    childQuiet_ = false;
    return true;
  }
  if (!waiting && !script) {
    if (until == kNever) throw SimStalled("the program waits for ever");
    quietTime_ += until - clock;
    if (quietTime_ > 3600 * kSecond) throw SimStalled("the child program waits for a key that nobody types");
  }
  clock = until;
  return false;
}

SystemFacts SimBackend::systemFacts(const Machine& m) {
  SystemFacts f;
  f.osMajor = 5;
  f.osMinor = 0;
  f.parallelPorts = 1;
  f.serialPorts = 2;
  f.gamePorts = 0;
  f.memoryKb = 640;
  f.coprocessor = true;
  f.colour = true;
  f.freeBytes = 21'300'000;
  f.totalBytes = 40'000'000;
  std::string drive(1, m.drives.current);
  f.freeBytes = numberSetting(m, "KELVOR_FREE_BYTES_" + drive).value_or(f.freeBytes);
  f.totalBytes = numberSetting(m, "KELVOR_TOTAL_BYTES_" + drive).value_or(f.totalBytes);
  if (auto it = m.env.find("KELVOR_DISK_LABEL_" + drive); it != m.env.end()) f.diskLabel = it->second;
  return f;
}

int64_t SimBackend::freeBytes(const Machine& m, char letter) const {
  if (std::optional<int64_t> set = numberSetting(m, std::string("KELVOR_FREE_BYTES_") + letter)) return *set;
  return Backend::freeBytes(m, letter);
}

std::string SimBackend::terminalName(const Machine& m) const {
  auto it = m.env.find("KELVOR_TERMINAL");
  return it == m.env.end() ? std::string() : it->second;
}

}  // namespace kelvor
