// The program catalogue (MSTRPRG.NDX and its record files) as anyone who can
// write the drive may leave it. A look-up of any key answers without a
// fault, and an entry it finds has its fields at their widths.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_drive.h"
#include "menu/catalogue.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  kelvor::fuzz::Drive& d = kelvor::fuzz::drive();
  static kelvor::Kelvor k(d.m);
  // Two bytes choose the key (one of the first 40 of each record file) and
  // whether the index marks it; then the index up to a zero byte, then the
  // bytes from the key's record on.
  int key = 1 + data[0] % 40 + 3333 * (data[1] % 3);
  std::string_view in(reinterpret_cast<const char*>(data + 2), size - 2);
  size_t zero = in.find('\0');
  std::string index(in.substr(0, zero));
  std::string_view records = zero == std::string_view::npos ? std::string_view{} : in.substr(zero + 1);
  if (data[1] & 4) {
    if (index.size() < static_cast<size_t>(key)) index.resize(static_cast<size_t>(key), ' ');
    index[static_cast<size_t>(key - 1)] = 'X';
  }
  kelvor::CataloguePlace place = kelvor::cataloguePlace(key);
  if (place.record < 1 || place.record > 40) std::abort();
  d.write("KELVOR/MSTRPRG.NDX", index);
  std::string file(static_cast<size_t>(place.record - 1) * kelvor::kCatalogueRecordLength, ' ');
  file += records;
  d.write("KELVOR/" + place.file.substr(place.file.rfind('\\') + 1), file);
  std::optional<kelvor::CatalogueEntry> e = kelvor::lookUpEntry(k, std::to_string(key));
  if (e) {
    if (e->title.size() != 25 || e->parameters.size() != 30 || e->level.size() != 1 || e->pauseAfter.size() != 1 ||
        e->askParameters.size() != 1 || e->directory.size() > 25 || e->programFile.size() > 12)
      std::abort();
    if (kelvor::splitCatalogueRecord(kelvor::joinCatalogueRecord(*e)) != *e) std::abort();
  }
  return 0;
}
