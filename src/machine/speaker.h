// The speaker's background queue: tones play one after another while the program goes on.
#pragma once
#include <cstdint>
#include <deque>
#include "machine/timebase.h"

namespace kelvor {

struct Tone {
  int hz = 0;
  Micros length = 0;
};

struct Speaker {
  static constexpr size_t kCapacity = 32;
  std::deque<Tone> queue;  // the first one is playing
  Micros playingSince = 0;
  int64_t queued = 0;  // tones queued since the start
};

}  // namespace kelvor
