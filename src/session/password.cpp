/*
 * Shifts each password byte up or down by its position times a step that passwordStep reads from
 * the environment; both directions need the same step.
 */
#include "session/password.h"

namespace kelvor {

int passwordStep(const std::map<std::string, std::string>& env) {
  auto it = env.find("KELVOR_PASSWORD_STEP");
  if (it == env.end()) return kDefaultPasswordStep;
  int step = 0;
  for (char c : it->second) {
    // Testing step before taking another digit keeps the number from overflowing: "320" gives the
    // default at its third digit, because 32 is already above 31.
    if (c < '0' || c > '9' || step > 31) return kDefaultPasswordStep;
    step = step * 10 + (c - '0');
  }
  // Eight positions of a printable character must stay within one byte.
  return step >= 1 && step <= 31 ? step : kDefaultPasswordStep;
}

std::string scramblePassword(std::string_view clear, int step) {
  std::string s(clear);
  for (size_t i = 0; i < s.size(); ++i)
    s[i] = static_cast<char>((static_cast<unsigned char>(s[i]) + (i + 1) * step) & 0xFF);
  return s;
}

std::string unscramblePassword(std::string_view stored, int step) {
  std::string s(stored);
  for (size_t i = 0; i < s.size(); ++i) {
    int code = static_cast<unsigned char>(s[i]) - static_cast<int>(i + 1) * step;
    s[i] = static_cast<char>(code < 0 ? 0 : code);
  }
  return s;
}

}  // namespace kelvor
