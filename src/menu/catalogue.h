// The program catalogue: the index of menu keys and the three record files
// of entries, read afresh for every key.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include "machine/dos_error.h"
#include "session/kelvor.h"
#include "session/record_layouts.h"

namespace kelvor {

// The exit code of the program after the error box for a missing catalogue file.
constexpr int kMissingCatalogueExit = doserr::FileMissing;

struct CatalogueEntry {
  std::string title;        // 25 characters, padding kept
  std::string directory;    // "C:\WP\" or "NEXT...", trailing blanks removed
  std::string programFile;  // trailing blanks removed
  std::string parameters;   // 30 characters, padding kept
  std::string level;        // one character
  std::string pauseAfter;
  std::string askParameters;
  bool operator==(const CatalogueEntry&) const = default;
};

// Where the entry of key value k (1-9999) lives: a record file and a record number.
struct CataloguePlace {
  std::string file;
  int record = 0;
};
CataloguePlace cataloguePlace(int key);
// The numeric value of a key text ("135" is 135).
int menuKeyValue(std::string_view key);
// The seven fields of one 95-byte record, and the record of seven fields.
CatalogueEntry splitCatalogueRecord(std::string_view record);
std::string joinCatalogueRecord(const CatalogueEntry& e);

// The entry of a key, or nothing when the index does not mark it with "X"
// (or the index byte or the record lies past the end of its file). A
// missing catalogue file shows error 53 and ends the program.
std::optional<CatalogueEntry> lookUpEntry(Kelvor& k, std::string_view key);
bool entryVisible(const CatalogueEntry& e, std::string_view userLevel);

}  // namespace kelvor
