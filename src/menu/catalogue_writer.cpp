/*
 * Handles the catalogue as a whole, as a map from key to entry. Reading follows the index marks to
 * the records; writing builds all four files in memory before the first is replaced. Both
 * directions take file and record number from cataloguePlace, so menu lookups and rewrites agree
 * on where an entry lives. The length check is separate, and reading does not call it.
 */
#include "menu/catalogue_writer.h"

#include "system/files.h"

namespace kelvor {

namespace {
constexpr const char* kIndexFile = "C:\\KELVOR\\MSTRPRG.NDX";
constexpr int kRecordsPerFile = 3333;
const char* const kRecordFiles[] = {"C:\\KELVOR\\MSTRPRG1.LOG", "C:\\KELVOR\\MSTRPRG2.LOG", "C:\\KELVOR\\MSTRPRG3.LOG"};
}  // namespace

std::string catalogueProblem(Machine& m) {
  if (fileLength(m, kIndexFile) > 9999) return "MSTRPRG.NDX is longer than 9999 bytes";
  for (const char* file : kRecordFiles) {
    int64_t n = fileLength(m, file);
    // Drops the ten characters of "C:\KELVOR\" to leave the bare file name.
    std::string name = std::string(file).substr(10);
    if (n > 0 && n % kCatalogueRecordLength != 0)
      return name + ": its length is no multiple of " + std::to_string(kCatalogueRecordLength) + " bytes";
    if (n > int64_t{kRecordsPerFile} * kCatalogueRecordLength) return name + " holds more than 3333 records";
  }
  return "";
}

Catalogue readCatalogue(Machine& m) {
  Catalogue c;
  if (fileLength(m, kIndexFile) <= 0) return c;
  std::string index = readWholeFile(m, kIndexFile);
  for (size_t i = 0; i < index.size() && i < 9999; ++i) {
    if (index[i] != 'X') continue;
    int key = static_cast<int>(i + 1);
    CataloguePlace place = cataloguePlace(key);
    // A marked key without a record is left out, so writing this map back also removes its mark.
    if (std::optional<std::string> r = readRecord(m, place.file, kCatalogueRecordLength, place.record))
      c[key] = splitCatalogueRecord(*r);
  }
  return c;
}

std::string catalogueIndex(const Catalogue& c) {
  std::string index;
  for (const auto& [key, entry] : c) {
    // Keys come in ascending order, so the text only grows: keys 1 and 3 give "X X".
    if (index.size() < static_cast<size_t>(key)) index.resize(static_cast<size_t>(key), ' ');
    index[static_cast<size_t>(key - 1)] = 'X';
  }
  return index;
}

std::map<std::string, std::string> catalogueRecordFiles(const Catalogue& c) {
  std::map<std::string, std::string> files;
  // All three files start out present, so one that no longer has entries is written empty instead
  // of keeping its old records.
  for (const char* f : kRecordFiles) files[f] = "";
  for (const auto& [key, entry] : c) {
    CataloguePlace place = cataloguePlace(key);
    // Key 3335 is record 2 of the second file: its offset is 95 and the data grows to 190 bytes,
    // with record 1 blank if unused.
    size_t at = static_cast<size_t>(place.record - 1) * kCatalogueRecordLength;
    std::string& data = files[place.file];
    if (data.size() < at + kCatalogueRecordLength) data.resize(at + kCatalogueRecordLength, ' ');
    data.replace(at, kCatalogueRecordLength, joinCatalogueRecord(entry));
  }
  return files;
}

void writeCatalogue(Machine& m, const Catalogue& c) {
  for (const auto& [file, data] : catalogueRecordFiles(c)) replaceFile(m, file, data);
  replaceFile(m, kIndexFile, catalogueIndex(c));
}

}  // namespace kelvor
