// The scrambling of stored passwords, shared with the administration program:
// the character at position i (from 1) is stored with i * step added.
#pragma once
#include <map>
#include <string>
#include <string_view>

namespace kelvor {

constexpr int kDefaultPasswordStep = 7;

// The installation's step: KELVOR_PASSWORD_STEP (1 to 31) from the
// environment, else 7. The administration program must use the same.
int passwordStep(const std::map<std::string, std::string>& env);

std::string scramblePassword(std::string_view clear, int step = kDefaultPasswordStep);
// A stored code below its offset cannot come from the administration
// program; it unscrambles to code 0, which no typed password contains.
std::string unscramblePassword(std::string_view stored, int step = kDefaultPasswordStep);

}  // namespace kelvor
