// The emulated PC: screen, keyboard buffer, drives, clock ticks and speaker.
#pragma once
#include <deque>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <type_traits>
#include "machine/backend.h"
#include "machine/drives.h"
#include "machine/keys.h"
#include "machine/speaker.h"
#include "machine/timebase.h"
#include "machine/video.h"

namespace kelvor {

// Ends the program from anywhere: a fatal DOS message or a regular end.
struct ProgramExit {
  int code = 0;
  std::string message;  // printed on the way out when not empty
};

// SIGTERM, SIGHUP (the terminal went away) or another signal that ends a
// process by default arrived.
struct Terminated {
  int signal = 0;
};

// The administrator ended the session (Machine::logoffRequested): raised at
// the next wait, caught by the session flow.
struct LoggedOff {};

// What the timer-tick user vector (1Ch) runs on every tick, and when that
// next matters: the index of the first tick on which `run` changes what shows
// or what a waiting program looks at. A vector that cannot say matters on
// every tick. Waits sleep through the ticks in between; those ticks still run,
// all together, on waking.
struct TickVector {
  std::function<void()> run;
  std::function<int64_t()> nextDue;

  TickVector() = default;
  TickVector(std::nullptr_t) {}
  template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, TickVector> && std::is_invocable_v<F&>>>
  TickVector(F f) : run(std::move(f)) {}
  TickVector(std::function<void()> r, std::function<int64_t()> due) : run(std::move(r)), nextDue(std::move(due)) {}

  explicit operator bool() const { return static_cast<bool>(run); }
  void operator()() const { run(); }
};

class Machine {
 public:
  explicit Machine(Backend& b);

  Backend& backend;
  Video video;
  std::deque<KeyCode> keys;  // the keyboard buffer
  Drives drives;
  Speaker speaker;
  // The timer-tick user vector (1Ch): whoever hooks it saves the old value and puts it back.
  TickVector userTick;
  // Environment handed to child programs.
  std::map<std::string, std::string> env;
  bool printScreenEnabled = true;
  // Set by the back end from a signal handler; raised as Terminated at the next wait.
  volatile int pendingSignal = 0;

  // What other processes tell this one, at no wakeup of its own: the waits
  // watch `noticeFd` beside the keyboard, and `afterWait` looks at the news
  // after every wait. It sets logoffRequested, which the next wait raises as
  // LoggedOff (a child's run ends first).
  int noticeFd = -1;
  std::function<void()> afterWait;
  bool logoffRequested = false;
  // Called by the back end each time it has shown a frame of page 0.
  std::function<void()> framePresented;
  // The program a child run runs (its DOS name) and since when (time of
  // day); empty between runs.
  std::string childProgram;
  Micros childSince = 0;

  // The clock that ticks and deadlines run on (monotonic).
  Micros now();
  // The time of day, read only for what shows or records it.
  DateTime dateTime() { return toDateTime(backend.timeOfDay()); }

  // Runs ticks that are due, then blocks until the next tick that matters
  // (see TickVector), the end of the tone playing, a key (when wantKeys) or
  // the deadline. Every poll-over-and-over loop calls this between polls, so
  // a waiting program wakes only when something is due.
  void idle(Micros deadline = kNever, bool wantKeys = true);
  // Runs every timer tick whose time has come.
  void runDueTicks();
  // The last tick run; tick vectors count from it.
  int64_t lastTick() const { return lastTick_; }
  // The index of the first tick after lastTick() on which `v` matters;
  // INT64_MAX when it never will.
  int64_t dueTick(const TickVector& v) const;
  // When the next tick that matters, or the end of the tone playing, is due.
  Micros nextDue() const;
  // The first tick on or after the moment the time of day enters its next
  // minute: what a wait that watches the minute sleeps until.
  Micros nextMinute();

  bool keyWaiting() const { return !keys.empty(); }
  KeyCode takeKey();
  void pushKey(KeyCode k) { keys.push_back(k); }

  // Console output that knows the bell character.
  void print(std::string_view text);
  void printLine(std::string_view text);
  void beep();
  // Queues a tone for background play; waits while the queue is full.
  void queueTone(int hz, double ticks);

 private:
  void advanceSpeaker(Micros t);
  int64_t lastTick_ = -1;
};

}  // namespace kelvor
