// The calculator's arithmetic: a pocket calculator with immediate execution
// (no precedence), percent, sign change and one memory. Pure: a key and a
// state give the next state; nothing here touches the screen.
#pragma once
#include <optional>
#include <string>

#include "machine/keys.h"

namespace kelvor::calc {

// clang-format off
enum class CalcKey {
  Digit0, Digit1, Digit2, Digit3, Digit4, Digit5, Digit6, Digit7, Digit8, Digit9,
  Point, Add, Subtract, Multiply, Divide, Equals, Percent, ChangeSign,
  Backspace, ClearEntry, ClearAll,
  MemoryClear, MemoryRecall, MemoryAdd, MemorySubtract,
};
// clang-format on

// Digits the display holds; a result needing more whole digits overflows.
constexpr int kCalcDigits = 12;

struct CalcState {
  std::string entry;           // the number being typed ("" when none): digits, one ".", maybe a leading "-"
  bool entryComputed = false;  // the entry is a result (percent, memory recall): a digit starts anew
  double value = 0;            // the number shown when nothing is being typed
  double accumulator = 0;      // the left operand of `pending`
  char pending = 0;            // '+', '-', '*', '/' or 0
  double memory = 0;
  std::string error;  // not empty: the calculation failed; only the clear keys go on
};

// The calculator's key for a keyboard key, or nothing for a key it ignores.
// Esc is not among them: it closes the box.
std::optional<CalcKey> calcKeyOf(KeyCode k);
CalcState pressKey(CalcState s, CalcKey k);
// What the display shows: the error, the entry as typed, or the value.
std::string displayText(const CalcState& s);
// A value as the display writes it: at most kCalcDigits significant digits,
// no exponent, no trailing zeros.
std::string numberDisplay(double v);

}  // namespace kelvor::calc
