/*
 * Finds menu entries on disk and converts them to and from fixed-length records. A key's number
 * selects a byte in the index, and only an "X" there leads on to one of three record files.
 * Nothing is cached, so a changed catalogue shows at the next lookup. A missing file ends the
 * program, while an unmarked key or absent record is an ordinary empty result.
 */
#include "menu/catalogue.h"

#include "machine/dos_error.h"
#include "session/error_box.h"
#include "system/files.h"
#include "system/services.h"

namespace kelvor {

namespace {

constexpr const char* kIndexFile = "C:\\KELVOR\\MSTRPRG.NDX";

// The exit carries no message because the error box has already told the user.
[[noreturn]] void missingCatalogueFile(Kelvor& k) {
  k.errorCode = doserr::FileMissing;
  showError(k);
  throw ProgramExit{kMissingCatalogueExit, ""};
}

// Each open is preceded by the existence test, so a vanished file ends on the
// error box and never on a platform message.
void needFile(Kelvor& k, std::string_view name) {
  if (fileExists(k.m, name) != 0) missingCatalogueFile(k);
}

}  // namespace

// Each file's records count from 1: key 3333 is record 3333 of the first file, 3334 is record 1 of
// the second, and 9999 is record 3333 of the third.
CataloguePlace cataloguePlace(int key) {
  if (key < 3334) return {"C:\\KELVOR\\MSTRPRG1.LOG", key};
  if (key < 6667) return {"C:\\KELVOR\\MSTRPRG2.LOG", key - 3333};
  return {"C:\\KELVOR\\MSTRPRG3.LOG", key - 6666};
}

// Callers must pass digits only, as other characters are not rejected; an empty key gives 0.
int menuKeyValue(std::string_view key) {
  int v = 0;
  for (char c : key) v = v * 10 + (c - '0');
  return v;
}

CatalogueEntry splitCatalogueRecord(std::string_view r) {
  CatalogueEntry e;
  e.title = kEntryTitle.of(r);
  // Directory and program file are trimmed because the launcher joins them into a path, where
  // padding would end up inside the name.
  e.directory = trimRight(kEntryDirectory.of(r));
  e.programFile = trimRight(kEntryProgramFile.of(r));
  e.parameters = kEntryParameters.of(r);
  e.level = kEntryLevel.of(r);
  e.pauseAfter = kEntryPauseAfter.of(r);
  e.askParameters = kEntryAskParameters.of(r);
  return e;
}

std::string joinCatalogueRecord(const CatalogueEntry& e) {
  return recordOf(kCatalogueRecordLength, {{kEntryTitle, e.title},
                                           {kEntryDirectory, e.directory},
                                           {kEntryProgramFile, e.programFile},
                                           {kEntryParameters, e.parameters},
                                           {kEntryLevel, e.level},
                                           {kEntryPauseAfter, e.pauseAfter},
                                           {kEntryAskParameters, e.askParameters}});
}

std::optional<CatalogueEntry> lookUpEntry(Kelvor& k, std::string_view key) {
  int value = menuKeyValue(key);
  needFile(k, kIndexFile);
  std::optional<std::string> mark = readRecord(k.m, kIndexFile, 1, value);
  if (!mark || *mark != "X") return std::nullopt;
  CataloguePlace place = cataloguePlace(value);
  needFile(k, place.file);
  std::optional<std::string> record = readRecord(k.m, place.file, kCatalogueRecordLength, place.record);
  if (!record) return std::nullopt;
  return splitCatalogueRecord(*record);
}

bool entryVisible(const CatalogueEntry& e, std::string_view userLevel) {
  // An entry at exactly the user's level is visible.
  return levelValue(e.level) <= levelValue(userLevel);
}

}  // namespace kelvor
