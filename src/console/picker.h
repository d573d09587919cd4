// The light-bar list: arrow keys move the bar, a first letter chooses at once.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "machine/machine.h"

namespace kelvor {

// What pickFromList answers when it gave up waiting for a key.
constexpr int kPickIdle = -1;

struct PickOptions {
  int page = 0;
  int start = 1;  // the entry the bar starts on (a place to come back to)
  // When above 0, the list gives up (kPickIdle) once the minute digit of the
  // time of day has moved on this far since the last key, counted as the main
  // screen counts its idle logoff.
  int idleMinutes = 0;
};

// 0 for Esc, else the chosen entry 1..count. row/col are the 0-based screen
// coordinates of entry 1; an empty entry is not drawn. A letterAttr of 0 turns
// letter choice off.
int pickFromList(Machine& m, const std::vector<std::string>& entries, int row, int col, uint8_t normalAttr,
                 uint8_t letterAttr, uint8_t barAttr, const PickOptions& options = {});

}  // namespace kelvor
