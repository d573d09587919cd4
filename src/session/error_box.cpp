#include "session/error_box.h"

#include <algorithm>

#include "console/screen.h"
#include "system/services.h"

namespace kelvor {

std::string keyText(KeyCode key) {
  if (isExtended(key)) return std::string(1, '\0') + static_cast<char>(scanCode(key));
  char c = static_cast<char>(key);
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return std::string(1, c);
}

void waitAnyKey(Kelvor& k) { k.lastKey = keyText(waitKey(k.m)); }

void showError(Kelvor& k, std::string_view why) {
  const Config& c = k.config;
  int bottom = why.empty() ? 14 : 15;
  int right = std::max(27, 13 + static_cast<int>(why.size()));
  k.m.beep();
  setColours(k.m.video, c.boxForeground, c.boxBackground);
  drawBox(k.m, 10, 10, bottom, right, 4, c.boxAttr, c.plainAttr);
  printAt(k.m, 11, 12, "Kelvor -ERROR-");
  printAt(k.m, 12, 12, "The code is" + numberText(k.errorCode));
  if (!why.empty()) printAt(k.m, 13, 12, why);
  printAt(k.m, bottom - 1, 12, "Press any key");
  followCursor(k.m, 11, 12);
  waitAnyKey(k);
}

}  // namespace kelvor
