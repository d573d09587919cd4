/*
 * Computes each next state of the calculator from a state and one key. pressKey hands the key to a
 * helper that receives the state by value and answers the changed copy. A number lives either in
 * entry, as text while it is typed or recalled, or in value once a calculation step has ended;
 * current chooses between them. An operator stores its left operand in accumulator and waits in
 * pending until finish applies it. Results pass through fits before they are kept, and a failure
 * sets error, which blocks the keys other than the two clear keys.
 */
#include "companions/calc/calc_engine.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace kelvor::calc {

namespace {

int digitCount(const std::string& text) {
  int n = 0;
  for (char c : text) n += c >= '0' && c <= '9';
  return n;
}

double entryValue(const std::string& entry) { return std::strtod(entry.c_str(), nullptr); }

// The number the next operation works on: the entry when one is typed.
double current(const CalcState& s) { return s.entry.empty() ? s.value : entryValue(s.entry); }

// A result too large for the display, or no number at all, stops the calculation.
bool fits(double v) { return std::isfinite(v) && digitCount(numberDisplay(v)) <= kCalcDigits; }

// No entry and no pending operation: a calculation has ended, or failed.
CalcState settled(CalcState s) {
  // The value, accumulator and memory stay as they are; failed relies on this to keep the memory
  // through an error.
  s.entry.clear();
  s.entryComputed = false;
  s.pending = 0;
  return s;
}

CalcState failed(CalcState s, const char* why) {
  s.error = why;
  return settled(s);
}

// Finishes the pending operation with `b` as its right operand.
CalcState finish(CalcState s, double b) {
  // With no operation pending, the operand itself is the result, so "7 =" simply moves the entry
  // into value.
  double r = b;
  switch (s.pending) {
    case '+': r = s.accumulator + b; break;
    case '-': r = s.accumulator - b; break;
    case '*': r = s.accumulator * b; break;
    case '/':
      if (b == 0) return failed(s, "Division by zero");
      r = s.accumulator / b;
      break;
    default: break;
  }
  if (!fits(r)) return failed(s, "Overflow");
  s.value = r;
  return settled(s);
}

CalcState typeDigit(CalcState s, char d) {
  if (s.entryComputed) s.entry.clear();
  s.entryComputed = false;
  if (digitCount(s.entry) >= kCalcDigits) return s;
  // A lone zero is replaced, so 0 followed by 7 reads 7. "-0" arises when "-0.5" is rubbed out
  // twice; the digit 7 then makes it "-7".
  if (s.entry == "0" || s.entry == "-0") {
    s.entry.back() = d;
  } else {
    s.entry += d;
  }
  return s;
}

CalcState operation(CalcState s, char op) {
  if (s.pending && s.entry.empty()) {  // a second operator replaces the first
    s.pending = op;
    return s;
  }
  if (s.pending) {
    // A chain is worked out from left to right: in 5 + 3 * 2 the * first finishes 5 + 3, and the 8
    // becomes the left operand of the multiplication, so = gives 16.
    s = finish(s, entryValue(s.entry));
    if (!s.error.empty()) return s;
  } else {
    s.value = current(s);
    s.entry.clear();
    s.entryComputed = false;
  }
  s.accumulator = s.value;
  s.pending = op;
  return s;
}

// The percent of a sum is a share of the left operand (200 + 10 % adds 20);
// anywhere else it is the number divided by 100.
CalcState percent(CalcState s) {
  double cur = current(s);
  double p = s.pending == '+' || s.pending == '-' ? s.accumulator * cur / 100 : cur / 100;
  if (!fits(p)) return failed(s, "Overflow");
  s.entry = numberDisplay(p);
  s.entryComputed = true;
  return s;
}

CalcState changeSign(CalcState s) {
  if (s.entry.empty()) s.entry = numberDisplay(s.value);
  // Zero gets no sign, so "0" or "0." stays as typed; the sign has to be set after a digit other
  // than zero.
  if (entryValue(s.entry) == 0) return s;
  if (s.entry[0] == '-') {
    s.entry.erase(0, 1);
  } else {
    s.entry.insert(0, 1, '-');
  }
  return s;
}

CalcState memory(CalcState s, double sign) {
  double m = s.memory + sign * current(s);
  // The sum is tested before it is stored, so an overflow leaves the old memory in place.
  if (!fits(m)) return failed(s, "Overflow");
  s.memory = m;
  // The number used stays on the display as value while the entry is closed, so the next digit
  // begins a new number.
  s.value = current(s);
  s.entry.clear();
  s.entryComputed = false;
  return s;
}

// Everything but the memory starts again.
CalcState cleared(const CalcState& s) {
  CalcState fresh;
  fresh.memory = s.memory;
  return fresh;
}

}  // namespace

std::optional<CalcKey> calcKeyOf(KeyCode k) {
  // The digits come first in CalcKey, with the values 0 to 9. This cast and the one at the end of
  // pressKey both depend on that order.
  if (k >= '0' && k <= '9') return static_cast<CalcKey>(k - '0');
  switch (k) {
    case '.':
    case ',': return CalcKey::Point;
    case '+': return CalcKey::Add;
    case '-': return CalcKey::Subtract;
    case '*':
    case 'x':
    case 'X': return CalcKey::Multiply;
    case '/': return CalcKey::Divide;
    case '=':
    case key::Enter: return CalcKey::Equals;
    case '%': return CalcKey::Percent;
    case key::F9: return CalcKey::ChangeSign;
    case key::Backspace:
    case key::CtrlBackspace: return CalcKey::Backspace;
    case key::Delete: return CalcKey::ClearEntry;
    case 'c':
    case 'C': return CalcKey::ClearAll;
    case key::F1: return CalcKey::MemoryClear;
    case key::F2: return CalcKey::MemoryRecall;
    case key::F3: return CalcKey::MemoryAdd;
    case key::F4: return CalcKey::MemorySubtract;
    default: return std::nullopt;
  }
}

CalcState pressKey(CalcState s, CalcKey k) {
  // Both clear keys do the same after an error: everything starts again except the memory.
  if (!s.error.empty()) {
    if (k != CalcKey::ClearAll && k != CalcKey::ClearEntry) return s;
    return cleared(s);
  }
  switch (k) {
    case CalcKey::Point:
      if (s.entryComputed || s.entry.empty()) s.entry = "0";
      s.entryComputed = false;
      if (s.entry.find('.') == std::string::npos) s.entry += '.';
      return s;
    case CalcKey::Add: return operation(s, '+');
    case CalcKey::Subtract: return operation(s, '-');
    case CalcKey::Multiply: return operation(s, '*');
    case CalcKey::Divide: return operation(s, '/');
    case CalcKey::Equals:
      // "5 + =" takes the shown number as the right operand too.
      return s.pending ? finish(s, s.entry.empty() ? s.accumulator : entryValue(s.entry)) : finish(s, current(s));
    case CalcKey::Percent: return percent(s);
    case CalcKey::ChangeSign: return changeSign(s);
    case CalcKey::Backspace:
      if (s.entry.empty() || s.entryComputed) return s;  // a result is not typing to take back
      s.entry.pop_back();
      // Rubbing out the last digit leaves "0" and not an empty entry, since an empty one would
      // bring the old value back to the display.
      if (s.entry.empty() || s.entry == "-") s.entry = "0";
      return s;
    case CalcKey::ClearEntry:
      s.entry = "0";
      s.entryComputed = false;
      return s;
    case CalcKey::ClearAll: return cleared(s);
    case CalcKey::MemoryClear: s.memory = 0; return s;
    case CalcKey::MemoryRecall:
      s.entry = numberDisplay(s.memory);
      s.entryComputed = true;
      return s;
    case CalcKey::MemoryAdd: return memory(s, 1);
    case CalcKey::MemorySubtract: return memory(s, -1);
    default: return typeDigit(s, static_cast<char>('0' + static_cast<int>(k)));
  }
}

std::string displayText(const CalcState& s) {
  if (!s.error.empty()) return s.error;
  return s.entry.empty() ? numberDisplay(s.value) : s.entry;
}

std::string numberDisplay(double v) {
  if (v == 0 || !std::isfinite(v)) return "0";
  // The number of whole digits decides how many decimals still fit: 1234.5 has 4, which leaves 8
  // decimals, and the trailing zeros are then cut off. A number below 1 counts its leading 0 as
  // one digit. Zero has returned earlier because it has no logarithm.
  int whole = std::fabs(v) < 1 ? 1 : static_cast<int>(std::floor(std::log10(std::fabs(v)))) + 1;
  int decimals = std::max(0, kCalcDigits - whole);
  // The largest double has 309 whole digits, so even a value that fits is about to reject can be
  // written out here in full.
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  std::string t = buf;
  // Zeros are cut only behind a point; 100000000000 is printed without one and keeps its zeros.
  if (t.find('.') != std::string::npos) {
    while (t.back() == '0') t.pop_back();
    if (t.back() == '.') t.pop_back();
  }
  // A tiny negative number such as -1e-13 rounds to "-0.00000000000" and would otherwise show as
  // "-0".
  return t == "-0" ? "0" : t;
}

}  // namespace kelvor::calc
