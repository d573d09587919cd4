/*
 * Builds the catalogue's index and record files in memory from a map of keys to entries, then
 * writes them to the drive in one go; the two helpers make entries with padded fields for that
 * map.
 */
#include "support/catalogue_fixture.h"

#include "system/files.h"

namespace kelvor::test {

void writeCatalogue(const TempDir& drive, const std::map<int, CatalogueEntry>& entries) {
  std::string index;
  std::map<std::string, std::string> files = {{"MSTRPRG1.LOG", ""}, {"MSTRPRG2.LOG", ""}, {"MSTRPRG3.LOG", ""}};
  for (const auto& [key, entry] : entries) {
    // Keys count from 1, so key 3 alone gives an index of two blanks and an X. A key of 0 would
    // index before the start.
    if (index.size() < static_cast<size_t>(key)) index.resize(static_cast<size_t>(key), ' ');
    index[static_cast<size_t>(key - 1)] = 'X';
    CataloguePlace place = cataloguePlace(key);
    size_t at = static_cast<size_t>(place.record - 1) * kCatalogueRecordLength;
    std::string& data = files[place.file.substr(place.file.rfind('\\') + 1)];
    if (data.size() < at + kCatalogueRecordLength) data.resize(at + kCatalogueRecordLength, ' ');
    // The joined record must be exactly kCatalogueRecordLength bytes, or the records behind it
    // would shift.
    data.replace(at, kCatalogueRecordLength, joinCatalogueRecord(entry));
  }
  drive.write("KELVOR/MSTRPRG.NDX", index);
  for (const auto& [name, data] : files) drive.write("KELVOR/" + name, data);
}

CatalogueEntry programEntry(std::string title, std::string directory, std::string programFile, std::string parameters,
                            std::string level) {
  return CatalogueEntry{field(title, 25),
                        std::move(directory),
                        std::move(programFile),
                        field(parameters, 30),
                        std::move(level),
                        "N",
                        "N"};
}

// What sets a sub-menu apart is NEXT in place of the directory, with no program file.
CatalogueEntry subMenuEntry(std::string title, std::string level) {
  return CatalogueEntry{field(title, 25), "NEXT", "", std::string(30, ' '), std::move(level), "N", "N"};
}

}  // namespace kelvor::test
