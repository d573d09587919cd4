#include "tools/system_info.h"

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
  setColours(m.video, c.boxForeground + 16, c.boxBackground);
  printAt(m, 6, 37, "Working");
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
  for (const InfoLine& l : systemInfoLines(f)) printAt(m, l.row, l.col, l.text);
  if (waitKey(m) == key::F9) return true;
  gotoRC(m.video, 1, 1);
  restoreScreen(m, 3);
  return false;
}

}  // namespace kelvor
