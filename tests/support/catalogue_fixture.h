// A program catalogue on a test drive, written byte by byte as the
// administration program lays it out.
#pragma once
#include <map>
#include <string>
#include "menu/catalogue.h"
#include "support/test_support.h"

namespace kelvor::test {

// Writes C:\KELVOR\MSTRPRG.NDX ("X" at each key's byte, blanks elsewhere)
// and all three record files, each entry at its key's record, blanks between.
void writeCatalogue(const TempDir& drive, const std::map<int, CatalogueEntry>& entries);
// A program entry with the usual defaults.
CatalogueEntry programEntry(std::string title, std::string directory, std::string programFile,
                            std::string parameters = "", std::string level = "0");
CatalogueEntry subMenuEntry(std::string title, std::string level = "0");

}  // namespace kelvor::test
