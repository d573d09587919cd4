// The light-bar list: arrow keys move the bar, a first letter chooses at once.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "machine/machine.h"

namespace kelvor {

// 0 for Esc, else the chosen entry 1..count. row/col are the 0-based screen
// coordinates of entry 1; an empty entry is not drawn. A letterAttr of 0 turns
// letter choice off.
int pickFromList(Machine& m, const std::vector<std::string>& entries, int row, int col, uint8_t normalAttr,
                 uint8_t letterAttr, uint8_t barAttr, int page = 0);

}  // namespace kelvor
