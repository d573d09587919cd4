// A log of fixed-length records (DENY.LOG, the usage and session logs) as it
// may be found: any length, a torn last record, any bytes. A new record goes
// whole to its place, record count + 1, nothing before it changes, and it
// reads back; the text reader splits the same bytes without a fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_drive.h"
#include "system/files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  kelvor::fuzz::Drive& d = kelvor::fuzz::drive();
  static const int kLengths[] = {28, 44, 51, 67, 1, 95};
  int length = kLengths[(data[0] >> 1) % 6];
  kelvor::Rounding r = data[0] & 1 ? kelvor::Rounding::Nearest : kelvor::Rounding::Down;
  std::string old(reinterpret_cast<const char*>(data + 1), size - 1);
  d.write("KELVOR/FUZZ.LOG", old);

  const char* name = "C:\\KELVOR\\FUZZ.LOG";
  int64_t n = kelvor::recordCount(d.m, name, length, r);
  std::string record(static_cast<size_t>(length), 'R');
  kelvor::appendRecord(d.m, name, record, r);
  size_t at = static_cast<size_t>(n) * static_cast<size_t>(length);
  std::string now = d.read("KELVOR/FUZZ.LOG");
  if (now.size() != std::max(old.size(), at + record.size())) std::abort();
  if (now.compare(0, std::min(at, old.size()), old, 0, std::min(at, old.size())) != 0) std::abort();
  if (kelvor::readRecord(d.m, name, length, n + 1) != record) std::abort();
  if (kelvor::recordCount(d.m, name, length, r) != n + 1) std::abort();

  d.write("KELVOR/FUZZ.LOG", old);
  if (std::optional<std::vector<std::string>> lines = kelvor::readTextLines(d.m, name)) {
    for (const std::string& l : *lines)
      if (l.find_first_of("\r\n") != std::string::npos) std::abort();
  } else {
    std::abort();
  }
  return 0;
}
