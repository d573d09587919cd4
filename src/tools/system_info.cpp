/*
 * Shows a "Working" box while it gathers machine, drive and EMS facts into an InfoFacts.
 * systemInfoLines turns those facts into placed text, which is printed in a larger box. The key
 * that closes the box decides both the return value and whether the screen is put back.
 */
#include "tools/system_info.h"

#include <algorithm>
#include <vector>

#include "console/screen.h"
#include "system/services.h"
#include "tools/system_info_text.h"

namespace kelvor {

bool showSystemInfo(Kelvor& k) {
  Machine& m = k.m;
  const Config& c = k.config;
  gotoRC(m.video, 1, 1);
  saveScreen(m, 3);
  drawBox(m, 5, 35, 7, 45, 4, c.boxAttr, c.plainAttr);
  // Adding 16 to a foreground colour makes the text blink.
  setColours(m.video, c.boxForeground + 16, c.boxBackground);
  printAt(m, 6, 37, "Working");
  followCursor(m, 6, 37);
  waitSeconds(m, 1);

  InfoFacts f;
  f.drive = m.drives.current;
  f.emsPresent = k.executor.emsTotalPages > 0;
  f.emsTotalPages = k.executor.emsTotalPages;
  f.emsFreePages = k.executor.emsFreePages;
  f.machine = m.backend.systemFacts(m);
  changeDirectory(m, "\\");  // and it stays there

  drawBox(m, 5, 20, 23, 58, 4, c.boxAttr, c.plainAttr);
  setColours(m.video, c.boxForeground, c.boxBackground);
  std::vector<InfoLine> lines = systemInfoLines(f);
  for (const InfoLine& l : lines) printAt(m, l.row, l.col, l.text);
  if (!lines.empty()) {
    auto first = std::min_element(lines.begin(), lines.end(), [](const InfoLine& a, const InfoLine& b) {
      return a.row != b.row ? a.row < b.row : a.col < b.col;
    });
    followCursor(m, first->row, first->col);
  }
  // F9 returns before the restore, so the box stays on the screen.
  if (waitKey(m) == key::F9) return true;
  gotoRC(m.video, 1, 1);
  restoreScreen(m, 3);
  return false;
}

}  // namespace kelvor
