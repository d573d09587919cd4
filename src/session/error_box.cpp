#include "session/error_box.h"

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

void showError(Kelvor& k) {
  const Config& c = k.config;
  k.m.beep();
  setColours(k.m.video, c.boxForeground, c.boxBackground);
  drawBox(k.m, 10, 10, 14, 27, 4, c.boxAttr, c.plainAttr);
  printAt(k.m, 11, 12, "Kelvor -ERROR-");
  printAt(k.m, 12, 12, "The code is" + numberText(k.errorCode));
  printAt(k.m, 13, 12, "Press any key");
  waitAnyKey(k);
}

}  // namespace kelvor
