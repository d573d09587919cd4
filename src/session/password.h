// The scrambling of stored passwords, shared with the administration program:
// the character at position i (from 1) is stored with i * passwordStep added.
#pragma once
#include <string>
#include <string_view>

namespace kelvor {

constexpr int passwordStep = 7;

std::string scramblePassword(std::string_view clear);
// A stored code below its offset cannot come from the administration
// program; it unscrambles to code 0, which no typed password contains.
std::string unscramblePassword(std::string_view stored);

}  // namespace kelvor
