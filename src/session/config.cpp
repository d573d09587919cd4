#include "session/config.h"

#include <vector>

#include "console/screen.h"
#include "session/config_items.h"
#include "session/config_table.h"
#include "session/not_set_up.h"
#include "session/password.h"
#include "system/files.h"
#include "system/services.h"

namespace kelvor {

namespace {
// Reads `count` items of a text file; a file with fewer ends the program.
std::vector<std::string> readItems(std::string_view data, size_t count) {
  ItemReader reader(data);
  std::vector<std::string> items;
  while (items.size() < count) {
    std::optional<std::string> next = reader.next();
    if (!next) throw ProgramExit{1, "Input past end of file"};
    items.push_back(*next);
  }
  return items;
}

void loadItems(Config& c, std::string_view data, int step) {
  std::vector<std::string> items = readItems(data, kConfigItems);
  for (size_t i = 0; i < items.size(); ++i) {
    const ConfigItem& item = kConfigItemTable[i];
    if (isNumberItem(item)) c.*item.number = itemInteger(items[i]);
    else c.*item.text = item.kind == ItemKind::Password ? unscramblePassword(items[i], step) : items[i];
  }
}
}  // namespace

int levelValue(std::string_view level) {
  return !level.empty() && level[0] >= '0' && level[0] <= '9' ? level[0] - '0' : 0;
}

void startMainClock(Kelvor& k) { setClock(k.m, k.clock, 2, 58, k.config.titleAttr, 0, 1); }
void stopMainClock(Kelvor& k) { setClock(k.m, k.clock, 2, 58, k.config.titleAttr, 0, 0); }

void setActivity(Kelvor& k, std::string_view state) {
  if (k.activity.state == state) return;
  k.activity = Activity{std::string(state), k.m.backend.timeOfDay()};
}

std::string buildParameterChars() {
  return std::string("0123456789") + "\\" + "/_'.,:-abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ";
}

void readConfig(Kelvor& k) {
  Machine& m = k.m;
  Config& c = k.config;
  // The home is on drive C, whichever drive a program or a shell left current.
  selectDrive(m, "C:");
  if (changeDirectory(m, "\\KELVOR") != 0) throw ProgramExit{1, "Path not found"};
  if (fileExists(m, "KELVOR.CNF") == 0) loadItems(c, readWholeFile(m, "KELVOR.CNF"), passwordStep(m.env));
  // Two text items, read as the configuration is: "a, b" on one line is both dates.
  std::vector<std::string> dates = readItems(readWholeFile(m, "DATES.LOG"), 2);
  c.lastEventDate = dates[0];
  c.lastPurgeDate = dates[1];
  c.mainAttr = textAttribute(c.mainForeground, c.mainBackground);
  c.boxAttr = textAttribute(c.boxForeground, c.boxBackground);
  c.titleAttr = textAttribute(c.titleForeground, c.titleBackground);
  c.highlightAttr = textAttribute(c.highlightForeground, c.highlightBackground);
  c.helpAttr = textAttribute(c.helpForeground, c.helpBackground);
  c.plainAttr = textAttribute(7, 0);
}

Flow startUp(Kelvor& k) {
  k.config = Config{};
  k.session = Session{};
  disablePrintScreen(k.m);
  selectDrive(k.m, "C:");
  readConfig(k);
  endUnlessSetUp(k);
  if (k.config.securityMode == 3) {
    changeDirectory(k.m, "\\");
    setFileAttributes(k.m, "AUTOEXEC.BAT", 3);
    setFileAttributes(k.m, "CONFIG.SYS", 3);
  }
  changeDirectory(k.m, "KELVOR");
  k.parameterChars = buildParameterChars();
  if (k.config.securityMode == 1) k.config.dosShellLevel = 0;
  return Flow::SessionGate;
}

}  // namespace kelvor
