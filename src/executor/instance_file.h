// Files that belong to one running Kelvor while several share a drive (its
// swap image, its launch marker). The first to need one gets the name as
// given (C:\KELVOR\KELVOR.SHL); while that one is held, the next gets the
// name with 1 after its base name (KELVOR1.SHL), then 2, up to 999, the base
// name cut where the number would make it longer than 8 characters
// (KELVO100.SHL). A held file carries an exclusive flock for as long as its
// owner uses it: the lock is the owner's liveness, and it dies with the
// owner's process. A file of those names that can be locked was left by a
// Kelvor that is gone.
#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "machine/descriptor.h"
#include "machine/machine.h"

namespace kelvor {

constexpr int kInstanceSlots = 1000;
// What a take gives when every slot is held: no DOS error, the caller says so in words.
constexpr int kNoFreeSlot = -1;

// Held until released or until its owner (the Kelvor, its executor) ends.
// The file is reached through the directory held with it, never by a host
// path: every open, removal and look at its name is relative to `dir`, and
// follows no link.
struct HeldFile {
  std::string dosName;  // full DOS name; empty when nothing is held
  Descriptor dir;       // the directory it lies in (O_PATH), as reached when taken
  std::string name;     // its name in `dir`
  std::string host;     // its host path, for forgetListing only: never opened
  int lock = -1;        // open on the file, with its lock
  int slot = 0;         // its number among the name's slots
  HeldFile() = default;
  HeldFile(std::string dos, Descriptor in, std::string file, std::string path, int fd, int n = 0);
  HeldFile(HeldFile&& o) noexcept
      : dosName(std::move(o.dosName)),
        dir(std::move(o.dir)),
        name(std::move(o.name)),
        host(std::move(o.host)),
        lock(std::exchange(o.lock, -1)),
        slot(o.slot) {}
  HeldFile& operator=(HeldFile&& o) noexcept;
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;
  ~HeldFile();
};

// The lock descriptors of every file this process holds now. A fork that
// may outlive this process (a launch's watcher) closes its copies, so that
// a slot is free as soon as its Kelvor is gone.
std::vector<int> heldFileLocks();

// The name of slot n of a DOS name: the name itself for slot 0.
std::string slotName(std::string_view dosName, int n);
// Takes the first free slot as an empty file open for reading and writing
// (held.lock); a file nobody holds is emptied and taken. 0, kNoFreeSlot, or the DOS error.
int holdEmptyFile(Machine& m, std::string_view dosName, HeldFile& held);
// Takes the first free slot for a file holding these bytes, written under
// the lock: nobody reads it before it is whole. A slot whose file nobody
// holds but that has bytes in it is passed over: it waits for
// forEachLeftOver. 0, 61 when the disk is full, kNoFreeSlot, or the DOS error.
int holdWrittenFile(Machine& m, std::string_view dosName, std::string_view bytes, HeldFile& held);
// Lets the file go, deleting it first when `remove` is set and its name
// still leads to it.
void releaseFile(Machine& m, HeldFile& held, bool remove);
// Whether the file's name in its held directory still leads to the file
// held (fstatat, no link followed): a file deleted or replaced meanwhile
// belongs to nobody any more.
bool stillNamed(const HeldFile& held);
// Goes through the files of the name's slots that nobody holds, lowest slot
// first, from one listing of the directory. Each is held only while `use`
// looks at it and let go before the next is taken, so no other Kelvor waits
// for a slot meanwhile.
void forEachLeftOver(Machine& m, std::string_view dosName, const std::function<void(HeldFile&)>& use);
// Goes through the files of the name's slots that someone holds, lowest
// slot first, from one listing of the directory: `use` gets the slot number
// and the file open for reading. The look takes a shared lock for a moment
// and only on a file nobody holds, so no holder ever waits for it.
void forEachHeld(Machine& m, std::string_view dosName, const std::function<void(int slot, int fd)>& use);
// Deletes the files of the name's slots that nobody holds.
void removeLeftOverFiles(Machine& m, std::string_view dosName);

}  // namespace kelvor
