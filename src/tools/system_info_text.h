// The lines of the information box, worked out from measured facts alone.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "machine/system_facts.h"

namespace kelvor {

struct InfoLine {
  int row, col;
  std::string text;
};

// What the box shows: the machine's facts, the current drive and the
// expanded memory as the memory manager counts it.
struct InfoFacts {
  SystemFacts machine;
  char drive = 'C';
  bool emsPresent = false;
  int emsTotalPages = 0, emsFreePages = 0;
};

// Expanded memory in kilobytes as the driver's 16-bit counts give it: the
// total counts one page more than there are. Large counts wrap as they
// always did, and a total of 0 or below reads as no expanded memory.
struct EmsKilobytes {
  int16_t total = 0, free = 0;
};
EmsKilobytes emsKilobytes(int totalPages, int freePages);

// Bytes as decimal megabytes cut to one decimal, written as the box writes
// numbers: "2.5", ".1", "0", "40", with the sign's blank before and one blank after.
std::string megabyteText(int64_t bytes);

// The rows 6 to 22 of the box.
std::vector<InfoLine> systemInfoLines(const InfoFacts& f);

}  // namespace kelvor
