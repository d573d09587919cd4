// Files that belong to one running Kelvor while several share a drive (its
// swap image, its launch marker). The first to need one gets the name as
// given (C:\KELVOR\KELVOR.SHL); while that one is held, the next gets the
// name with 1 after its base name (KELVOR1.SHL), then 2, up to 99, the base
// name cut where the number would make it longer than 8 characters. A held
// file carries an exclusive flock for as long as its owner uses it; a file of
// those names that can be locked was left by a Kelvor that is gone.
#pragma once
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#include "machine/machine.h"

namespace kelvor {

constexpr int kInstanceSlots = 100;

// Held until released or until its owner (the Kelvor, its executor) ends.
struct HeldFile {
  std::string dosName;  // full DOS name; empty when nothing is held
  int lock = -1;        // open on the file, with its lock
  HeldFile() = default;
  HeldFile(std::string name, int fd) : dosName(std::move(name)), lock(fd) {}
  HeldFile(HeldFile&& o) noexcept : dosName(std::move(o.dosName)), lock(std::exchange(o.lock, -1)) {}
  HeldFile& operator=(HeldFile&& o) noexcept;
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;
  ~HeldFile();
};

// The name of slot n of a DOS name: the name itself for slot 0.
std::string slotName(std::string_view dosName, int n);
// Takes the first free slot as an empty file open for reading and writing
// (held.lock). 0, or the DOS error.
int holdEmptyFile(Machine& m, std::string_view dosName, HeldFile& held);
// Takes the first free slot for a file holding these bytes. Nobody sees it
// before it is whole. 0, 61 when the disk is full, or the DOS error.
int holdWrittenFile(Machine& m, std::string_view dosName, std::string_view bytes, HeldFile& held);
// Lets the file go, deleting it first when `remove` is set.
void releaseFile(Machine& m, HeldFile& held, bool remove);
// The files of the name's slots that nobody holds, each now held by the caller.
std::vector<HeldFile> leftOverFiles(Machine& m, std::string_view dosName);

}  // namespace kelvor
