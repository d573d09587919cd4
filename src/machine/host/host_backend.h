// The real machine: the monotonic clock for ticks and waits, the local time
// of day for what shows it, the controlling terminal in raw mode for keys,
// ncursesw for the screen, the terminal's bell for the speaker.
#pragma once
#include <cstdio>
#include <deque>
#include <memory>
#include <vector>

#include "machine/backend.h"
#include "machine/host/frame_pacer.h"
#include "machine/host/keydecoder.h"
#include "machine/host/tty.h"

namespace kelvor {

class Renderer;

class HostBackend : public Backend {
 public:
  // Takes over the terminal on ttyFd (stdin by default): raw mode, the
  // screen, the signal handlers. Throws std::runtime_error when it cannot.
  // `overlay` leaves the terminal's screen as it stands (see Renderer).
  explicit HostBackend(int ttyFd = 0, bool overlay = false);
  ~HostBackend() override;
  HostBackend(const HostBackend&) = delete;
  HostBackend& operator=(const HostBackend&) = delete;

  // Gives the terminal back as it was: normal screen, modes, signal
  // handlers. Safe to call more than once; also runs at exit and from the
  // destructor.
  void restore();

  Micros now() override;
  Micros timeOfDay() override;
  void wait(Machine& m, Micros deadline, bool wantKeys) override;
  bool waitChild(Machine& m, int fd, Micros deadline, bool wantKeys) override;
  void present(const Machine& m) override;
  void bell() override;
  void playTone(int hz, Micros length) override;
  SystemFacts systemFacts(const Machine& m) override;
  // The terminal it drives (ttyFd's).
  std::string terminalName(const Machine& m) const override;

 private:
  void draw(const Machine& m);
  // Whether page 0 may go to the terminal now (a flood waits longer).
  bool frameDue(const Machine& m, int64_t now) const;
  bool waitOn(Machine& m, Micros deadline, bool wantKeys, int childFd);
  void takeSignals(Machine& m);
  // False when the terminal has gone away.
  bool readInput(Machine& m);
  void flushEsc(Machine& m);
  // Hands decoded_ to the machine, or holds them while the terminal is too small.
  void deliver(Machine& m);
  void releaseHeldKeys(Machine& m);

  int fd_ = -1;
  FILE* out_ = nullptr;
  FILE* in_ = nullptr;
  TtyState tty_;
  std::unique_ptr<Renderer> renderer_;
  KeyDecoder decoder_;
  std::vector<KeyCode> decoded_;
  std::deque<KeyCode> held_;  // typed while the terminal was too small
  bool active_ = false;
  bool dirty_ = false;    // a frame is waiting for its turn
  FramePacer pacer_;      // on the monotonic clock
  int64_t escSince_ = 0;  // when the pending bytes came in
  int64_t lastBell_ = 0;
  int64_t toneUntil_ = 0;
  bool linuxConsole_ = false;  // TERM=linux: tones of their own pitch
  bool toneChanged_ = false;
  time_t offsetSecond_ = -1;  // the local time offset is worked out once a second
  long offset_ = 0;
};

}  // namespace kelvor
