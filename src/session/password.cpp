#include "session/password.h"

namespace kelvor {

std::string scramblePassword(std::string_view clear) {
  std::string s(clear);
  for (size_t i = 0; i < s.size(); ++i)
    s[i] = static_cast<char>((static_cast<unsigned char>(s[i]) + (i + 1) * passwordStep) & 0xFF);
  return s;
}

std::string unscramblePassword(std::string_view stored) {
  std::string s(stored);
  for (size_t i = 0; i < s.size(); ++i) {
    int code = static_cast<unsigned char>(s[i]) - static_cast<int>(i + 1) * passwordStep;
    s[i] = static_cast<char>(code < 0 ? 0 : code);
  }
  return s;
}

}  // namespace kelvor
