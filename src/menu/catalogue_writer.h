// The whole program catalogue, for the administration program: every
// marked key read, and the four files written anew.
#pragma once
#include <map>
#include <string>
#include "menu/catalogue.h"

namespace kelvor {

// Key value (1-9999, no digit 0) to entry.
using Catalogue = std::map<int, CatalogueEntry>;

// Why the catalogue files are not a catalogue (an index longer than 9999
// bytes, a record file whose length is no multiple of 95 or that is longer
// than its 3333 records); empty when they are one. Missing files are empty.
std::string catalogueProblem(Machine& m);
// Every key the index marks with "X" whose record is in its file.
Catalogue readCatalogue(Machine& m);
// The index: "X" at each key's byte, blanks elsewhere, up to the last key.
std::string catalogueIndex(const Catalogue& c);
// The three record files: each entry at its key's record, blanks between.
std::map<std::string, std::string> catalogueRecordFiles(const Catalogue& c);
// Replaces the record files and then the index, each whole through a new
// file and a rename: a menu read meanwhile finds every marked key's record.
void writeCatalogue(Machine& m, const Catalogue& c);

}  // namespace kelvor
