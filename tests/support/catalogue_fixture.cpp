#include "support/catalogue_fixture.h"

namespace kelvor::test {

namespace {
std::string padded(const std::string& s, size_t width) {
  std::string t = s.substr(0, width);
  t.resize(width, ' ');
  return t;
}
}  // namespace

std::string catalogueRecord(const CatalogueEntry& e) {
  return padded(e.title, 25) + padded(e.directory, 25) + padded(e.programFile, 12) + padded(e.parameters, 30) +
         padded(e.level, 1) + padded(e.pauseAfter, 1) + padded(e.askParameters, 1);
}

void writeCatalogue(const TempDir& drive, const std::map<int, CatalogueEntry>& entries) {
  std::string index;
  std::string files[3];
  for (const auto& [key, entry] : entries) {
    if (index.size() < static_cast<size_t>(key)) index.resize(static_cast<size_t>(key), ' ');
    index[static_cast<size_t>(key - 1)] = 'X';
    int file = key <= 3333 ? 0 : key <= 6666 ? 1 : 2;
    size_t at = static_cast<size_t>(key - 1 - file * 3333) * 95;
    std::string& data = files[file];
    if (data.size() < at + 95) data.resize(at + 95, ' ');
    data.replace(at, 95, catalogueRecord(entry));
  }
  drive.write("KELVOR/MSTRPRG.NDX", index);
  for (int f = 0; f < 3; ++f) drive.write("KELVOR/MSTRPRG" + std::to_string(f + 1) + ".LOG", files[f]);
}

CatalogueEntry programEntry(std::string title, std::string directory, std::string programFile,
                            std::string parameters, std::string level) {
  return CatalogueEntry{padded(title, 25), std::move(directory), std::move(programFile), padded(parameters, 30),
                        std::move(level), "N", "N"};
}

CatalogueEntry subMenuEntry(std::string title, std::string level) {
  return CatalogueEntry{padded(title, 25), "NEXT", "", std::string(30, ' '), std::move(level), "N", "N"};
}

}  // namespace kelvor::test
