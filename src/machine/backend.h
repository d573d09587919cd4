// Where the emulated PC's input comes from and its output goes: the real
// terminal and clock (host), a scripted virtual machine (sim), or no
// terminal at all (headless, for programs that run commands).
#pragma once
#include <cstdint>
#include <string>
#include "machine/system_facts.h"
#include "machine/timebase.h"

namespace kelvor {

class Machine;

class Backend {
 public:
  virtual ~Backend() = default;
  // The machine's own clock, which ticks and waits run on: monotonic, so
  // that a clock set back (daylight saving, an NTP step) never stalls them.
  virtual Micros now() = 0;
  // Local time of day, for whatever shows or records the date and time. A
  // back end without one of its own runs both on one clock.
  virtual Micros timeOfDay() { return now(); }
  // Blocks until `deadline`, or until input arrives when `wantKeys` is set
  // (or any time the back end sees fit). New keys go into m.keys.
  virtual void wait(Machine& m, Micros deadline, bool wantKeys) = 0;
  // Shows page 0 and the cursor.
  virtual void present(const Machine& m) = 0;
  virtual void bell() = 0;
  virtual void playTone(int hz, Micros length) = 0;

  // While a child program runs: blocks until `fd` (its pty, or the
  // watcher's pipe once the pty has closed) is readable, new keys arrive in
  // m.keys when `wantKeys` is set, or `deadline`. True when `fd` is
  // readable. Keys typed meanwhile go into m.keys either way. This default
  // waits on the fd alone; back ends with a keyboard wait on both.
  virtual bool waitChild(Machine& m, int fd, Micros deadline, bool wantKeys);
  // A child program has just started, or been sent input: it gets time of
  // its own before the simulated machine counts it as quiet.
  virtual void childWoken() {}
  // The machine's facts for the information box; this default measures Linux.
  virtual SystemFacts systemFacts(const Machine& m);
  // Free bytes of the file system of mapped drive `letter`, -1 when it
  // cannot be told; this default asks the file system.
  virtual int64_t freeBytes(const Machine& m, char letter) const;
  // The name of the terminal the machine runs on, empty when it has none;
  // this default names standard input's (ttyname).
  virtual std::string terminalName(const Machine& m) const;
};

}  // namespace kelvor
