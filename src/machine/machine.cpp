#include "machine/machine.h"

#include <algorithm>

namespace kelvor {

namespace {
constexpr int64_t kLongestTicks = 1092;  // about a minute
}  // namespace

Machine::Machine(Backend& b) : backend(b) {}

Micros Machine::now() { return backend.now(); }

KeyCode Machine::takeKey() {
  if (keys.empty()) return 0;
  KeyCode k = keys.front();
  keys.pop_front();
  return k;
}

void Machine::runDueTicks() {
  Micros t = now();
  int64_t due = tickIndex(t);
  if (lastTick_ < 0 || due - lastTick_ > 1000) lastTick_ = due - 1;  // after a long suspension, skip
  while (lastTick_ < due) {
    ++lastTick_;
    if (userTick) {
      // A handler may unhook itself; keep it alive for its own call.
      TickVector handler = userTick;
      handler();
    }
  }
  advanceSpeaker(t);
}

int64_t Machine::dueTick(const TickVector& v) const {
  if (!v) return INT64_MAX;
  if (!v.nextDue) return lastTick_ + 1;
  return std::max(v.nextDue(), lastTick_ + 1);
}

Micros Machine::nextDue() const {
  int64_t tick = dueTick(userTick);
  Micros next = tick == INT64_MAX ? kNever : tickStart(tick);
  if (!speaker.queue.empty()) next = std::min(next, speaker.playingSince + speaker.queue.front().length);
  return next;
}

Micros Machine::nextMinute() {
  constexpr Micros kMinute = 60 * kSecond;
  Micros day = backend.timeOfDay();
  Micros intoMinute = ((day % kMinute) + kMinute) % kMinute;
  Micros turn = now() + (kMinute - intoMinute);
  return tickStart(tickIndex(turn - 1) + 1);
}

void Machine::idle(Micros deadline, bool wantKeys) {
  if (pendingSignal) throw Terminated{pendingSignal};
  if (logoffRequested) throw LoggedOff{};
  int64_t before = lastTick_;
  runDueTicks();
  if (lastTick_ != before && before >= 0) return;
  if (wantKeys && !keys.empty()) return;
  Micros t = now();
  if (t >= deadline) return;
  backend.present(*this);
  // Nothing due for a long time still looks in now and then (a key nobody
  // types is noticed on the simulated machine, a clock set forward here),
  // on a tick as every wake without a deadline of its own.
  Micros longest = tickStart(tickIndex(t) + kLongestTicks);
  backend.wait(*this, std::min({nextDue(), deadline, longest}), wantKeys);
  if (pendingSignal) throw Terminated{pendingSignal};
  if (afterWait) afterWait();
  if (logoffRequested) throw LoggedOff{};
  runDueTicks();
}

void Machine::print(std::string_view text) {
  for (char c : text) {
    if (c == '\a') {
      beep();
    } else {
      putChar(video, static_cast<uint8_t>(c));
    }
  }
}

void Machine::printLine(std::string_view text) {
  print(text);
  newLine(video);
}

void Machine::beep() { backend.bell(); }

void Machine::advanceSpeaker(Micros t) {
  while (!speaker.queue.empty() && speaker.playingSince + speaker.queue.front().length <= t) {
    speaker.playingSince += speaker.queue.front().length;
    speaker.queue.pop_front();
    if (!speaker.queue.empty()) {
      backend.playTone(speaker.queue.front().hz, speaker.queue.front().length);
    }
  }
}

void Machine::queueTone(int hz, double ticks) {
  while (speaker.queue.size() >= Speaker::kCapacity) idle(kNever, false);
  Tone tone{hz, static_cast<Micros>(ticks * 1e6 / kTickHz)};
  if (tone.length < 1) tone.length = 1;
  ++speaker.queued;
  speaker.queue.push_back(tone);
  if (speaker.queue.size() == 1) {
    speaker.playingSince = now();
    backend.playTone(tone.hz, tone.length);
  }
}

}  // namespace kelvor
