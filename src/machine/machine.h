// The emulated PC: screen, keyboard buffer, drives, clock ticks and speaker.
#pragma once
#include <deque>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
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

class Machine {
 public:
  explicit Machine(Backend& b);

  Backend& backend;
  Video video;
  std::deque<KeyCode> keys;  // the keyboard buffer
  Drives drives;
  Speaker speaker;
  // The timer-tick user vector (1Ch): whoever hooks it saves the old value and puts it back.
  std::function<void()> userTick;
  // Environment handed to child programs.
  std::map<std::string, std::string> env;
  bool printScreenEnabled = true;
  // Set by the back end from a signal handler; raised as Terminated at the next wait.
  volatile int pendingSignal = 0;

  // The clock that ticks and deadlines run on (monotonic).
  Micros now();
  // The time of day, read only for what shows or records it.
  DateTime dateTime() { return toDateTime(backend.timeOfDay()); }

  // Runs ticks that are due, then blocks until the next tick, a key (when
  // wantKeys) or the deadline. Every poll-over-and-over loop calls this
  // between polls, so a waiting program uses next to no processor time.
  void idle(Micros deadline = kNever, bool wantKeys = true);
  // Runs every timer tick whose time has come.
  void runDueTicks();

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
