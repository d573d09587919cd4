#include "companions/calc/calc_engine.h"

#include <gtest/gtest.h>

#include <map>

namespace kelvor::calc {
namespace {

// Keys as the keyboard gives them; letters stand for the keys without a character:
// n F9 (sign), l F1 (MC), r F2 (MR), p F3 (M+), q F4 (M-), < Backspace, d Delete (CE).
KeyCode keyFor(char c) {
  static const std::map<char, KeyCode> special = {{'n', key::F9},     {'l', key::F1},    {'r', key::F2},
                                                  {'p', key::F3},     {'q', key::F4},    {'<', key::Backspace},
                                                  {'d', key::Delete}, {'\r', key::Enter}};
  auto it = special.find(c);
  return it == special.end() ? static_cast<KeyCode>(c) : it->second;
}

CalcState run(const std::string& keys) {
  CalcState s;
  for (char c : keys) {
    std::optional<CalcKey> k = calcKeyOf(keyFor(c));
    if (k) s = pressKey(s, *k);
  }
  return s;
}

struct Case {
  const char* keys;
  const char* display;
};

TEST(Calculator, KeySequencesGiveTheDisplay) {
  const Case cases[] = {
      // entry
      {"", "0"},
      {"007", "7"},
      {"1.5.2", "1.52"},
      {".5", "0.5"},
      {"1234567890123", "123456789012"},  // the thirteenth digit is not taken
      {"12<", "1"},
      {"1<<", "0"},
      // the four operations, left to right without precedence
      {"12+3=", "15"},
      {"2+3*4=", "20"},
      {"10-4-3=", "3"},
      {"7/2=", "3.5"},
      {"1/3=", "0.33333333333"},  // the leading zero takes a digit
      {"2/3=", "0.66666666667"},
      {"0.1+0.2=", "0.3"},
      {"5+=", "10"},
      {"5+*3=", "15"},  // a second operator replaces the first
      {"2+3+", "5"},    // an operator shows the running result
      {"2+3\r", "5"},   // Enter is =
      {"4x5=", "20"},
      {"12+3=4", "4"},     // a digit after = starts a new number
      {"12+3=*2=", "30"},  // an operator after = goes on with the result
      // percent
      {"200+10%", "20"},
      {"200+10%=", "220"},
      {"200-10%=", "180"},
      {"200*10%=", "20"},
      {"50%", "0.5"},
      {"100+5%5", "5"},  // a digit after a percentage starts a new number
      {"100+5%5=", "105"},
      {"100+5%.5=", "100.5"},
      {"100+5%<", "5"},  // Backspace takes back typing, not a result
      {"50%n3", "3"},
      // sign change
      {"5n", "-5"},
      {"5nn", "5"},
      {"0n", "0"},
      {"3-5=n", "2"},
      {"2+3n=", "-1"},
      {"5+n=", "0"},
      {"5n<", "0"},
      {"25n<", "-2"},
      // clearing
      {"12+3dd4=", "16"},  // Delete clears the entry only
      {"12+3c", "0"},
      {"12+3c4=", "4"},
      // memory
      {"5p", "5"},
      {"5pc r", "5"},
      {"5p3p c r", "8"},
      {"5p2qcr", "3"},
      {"5plcr", "0"},
      {"5p2*r=", "10"},
      {"2+3=p c r", "5"},
      {"5pcr2", "2"},  // a digit after a recall starts a new number
      {"5pcr2+1=", "3"},
      // limits
      {"999999999999+1=", "Overflow"},
      {"999999999999*999999999999=", "Overflow"},
      {"999999999999.4+0=", "999999999999"},
      {"0.00000000001/1000=", "0"},
      {"999999999999-999999999999=", "0"},
      {"1nn-1=", "0"},
  };
  for (const Case& c : cases) EXPECT_EQ(displayText(run(c.keys)), c.display) << "keys: " << c.keys;
}

// A division by zero is an error in the display, never a crash or a number;
// only the clear keys go on from it, and the memory survives.
TEST(Calculator, DivisionByZero) {
  const Case cases[] = {
      {"5/0=", "Division by zero"},
      {"0/0=", "Division by zero"},
      {"5/0.0=", "Division by zero"},
      {"5/0+", "Division by zero"},
      {"5/0=7+1=", "Division by zero"},
      {"5/0=n%p", "Division by zero"},
      {"5/0=c", "0"},
      {"5/0=c7+1=", "8"},
      {"5/0=d", "0"},
      {"9p5/0=cr", "9"},
      {"5/0=<", "Division by zero"},
  };
  for (const Case& c : cases) EXPECT_EQ(displayText(run(c.keys)), c.display) << "keys: " << c.keys;
  EXPECT_EQ(run("9p5/0=p").memory, 9) << "M+ after an error leaves the memory alone";
}

TEST(Calculator, NumberDisplay) {
  const std::pair<double, const char*> cases[] = {
      {0, "0"},
      {-0.0, "0"},
      {1, "1"},
      {-2.5, "-2.5"},
      {1e11, "100000000000"},
      {123456.789, "123456.789"},
      {0.1 + 0.2, "0.3"},
      {-1e-13, "0"},
      {0.9999999999999, "1"},
  };
  for (auto [v, text] : cases) EXPECT_EQ(numberDisplay(v), text) << v;
}

TEST(Calculator, KeysItIgnores) {
  for (KeyCode k : {KeyCode{'a'}, KeyCode{' '}, key::Up, key::F10, key::Esc, key::Tab})
    EXPECT_FALSE(calcKeyOf(k).has_value()) << k;
}

}  // namespace
}  // namespace kelvor::calc
