// The calculator's box over Kelvor's screen: drawn into page 0 and nowhere
// else, so that only its own cells ever change.
#pragma once
#include "companions/calc/calc_engine.h"
#include "machine/machine.h"

namespace kelvor::calc {

struct CalcLook {
  uint8_t box = 0x1F, title = 0x1E, display = 0x70;
};

// The box's place: rows and columns 1-based, inclusive.
constexpr int kCalcTop = 5, kCalcLeft = 27, kCalcBottom = 16, kCalcRight = 54;

// The installation's box, title and highlight colours from KELVOR.CNF; the
// defaults when it cannot be read.
CalcLook calcLook(Machine& m);
// Runs the calculator until Esc; answers the last state.
CalcState runCalculatorBox(Machine& m, const CalcLook& look);

}  // namespace kelvor::calc
