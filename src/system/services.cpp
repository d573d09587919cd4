/*
 * Carries out file, disk, keyboard and timing requests on the machine's drives, key queue and
 * clock. Calls that take a file name strip it, refuse an empty one and resolve it with reachDos,
 * then work on the descriptors that gives back. Deleting and renaming also call forgetListing for
 * the directories they touched. The waiting calls loop on the machine's idle until a key or the
 * set time has come.
 */
#include "system/services.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <limits>

namespace kelvor {

namespace fs = std::filesystem;

namespace {
// One byte under this extended attribute holds the DOS attributes: setFileAttributes writes it,
// fileAttributes reads it back.
constexpr const char* kAttrName = "user.DOSATTRIB";
constexpr int kReadOnly = 1, kDirectory = 16, kArchive = 32;
}  // namespace

int changeDirectory(Machine& m, std::string_view name) { return changeDir(m.drives, stripZero(name)) == 0 ? 0 : -1; }

int deleteFile(Machine& m, std::string_view name) {
  name = stripZero(name);
  if (name.empty()) return -1;
  Reached r = reachDos(m.drives, name, O_PATH, Reach::Program);
  struct stat st {};
  if (!r.file.valid() || ::fstat(r.file.get(), &st) != 0 || S_ISDIR(st.st_mode)) return -1;
  // DOS refuses to delete a read-only file.
  int a = fileAttributes(m, name);
  // A failed lookup gives -1, which has all bits set, so without the sign test it would pass for
  // read-only.
  if (a >= 0 && (a & kReadOnly)) return -1;
  // The name goes from the directory it was found in: a link, never what it leads to.
  int done = ::unlinkat(r.dir.get(), r.name.c_str(), 0);
  forgetListing(m.drives, r.host);
  return done == 0 ? 0 : -1;
}

int renameFile(Machine& m, std::string_view oldName, std::string_view newName) {
  oldName = stripZero(oldName);
  newName = stripZero(newName);
  if (oldName.empty() || newName.empty()) return -1;
  Reached from = reachDos(m.drives, oldName, O_PATH, Reach::Program);
  Reached to = reachDos(m.drives, newName, O_PATH, Reach::Program);
  // The old name must be found and the new one must fail with exactly FileNotFound; success or any
  // other error there refuses the rename, as does a change of drive.
  if (from.error != 0 || to.error != doserr::FileNotFound || from.drive != to.drive) return -1;
  // Unlike rename(2), DOS never replaces an existing file.
  int done = ::renameat2(from.dir.get(), from.name.c_str(), to.dir.get(), to.name.c_str(), RENAME_NOREPLACE);
  // linkat also fails when the new name exists, so nothing is replaced; the old name goes only
  // once the new one stands.
  if (done != 0 && (errno == EINVAL || errno == ENOSYS)) {  // a file system that cannot say so: a link first
    done = ::linkat(from.dir.get(), from.name.c_str(), to.dir.get(), to.name.c_str(), 0);
    if (done == 0) ::unlinkat(from.dir.get(), from.name.c_str(), 0);
  }
  forgetListing(m.drives, from.host);
  forgetListing(m.drives, to.host);
  return done == 0 ? 0 : -1;
}

int fileExists(Machine& m, std::string_view name) {
  name = stripZero(name);
  if (name.empty()) return -1;
  return reachDos(m.drives, name, O_PATH, Reach::Program).file.valid() ? 0 : -1;
}

int fileAttributes(Machine& m, std::string_view name) {
  name = stripZero(name);
  if (name.empty()) return -1;
  Reached r = reachDos(m.drives, name, O_PATH, Reach::Program);
  struct stat st {};
  if (!r.file.valid() || ::fstat(r.file.get(), &st) != 0) return -1;
  unsigned char stored = 0;
  // A file with no stored byte counts as archive (32).
  int a = kArchive;
  // What is stored is read from the file opened, when it may be opened at all.
  Reached open = r.offDrive ? Reached{} : reachDos(m.drives, name, O_RDONLY | O_NONBLOCK, Reach::Program);
  if (open.file.valid() && ::fgetxattr(open.file.get(), kAttrName, &stored, 1) == 1) a = stored;
  if (S_ISDIR(st.st_mode)) a = (a & ~kArchive) | kDirectory;
  // The mode decides the read-only bit, whatever was stored: a stored 33 on a writable file reads
  // as 32.
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
    a |= kReadOnly;
  } else {
    a &= ~kReadOnly;
  }
  return a;
}

void setFileAttributes(Machine& m, std::string_view name, int attributes) {
  name = stripZero(name);
  if (name.empty()) return;
  // O_NONBLOCK keeps the open from waiting, as it would on a FIFO without a writer.
  Reached r = reachDos(m.drives, name, O_RDONLY | O_NONBLOCK, Reach::Program);
  struct stat st {};
  if (!r.file.valid() || ::fstat(r.file.get(), &st) != 0) return;
  unsigned char byte = static_cast<unsigned char>(attributes);
  ::fsetxattr(r.file.get(), kAttrName, &byte, 1, 0);  // not every file system keeps them
  mode_t mode = st.st_mode & 07777;
  // With read-only set, mode 0644 becomes 0444; clearing it gives only the owner's write bit back,
  // so 0444 becomes 0644.
  if (attributes & kReadOnly) {
    mode &= ~(S_IWUSR | S_IWGRP | S_IWOTH);
  } else {
    mode |= S_IWUSR;
  }
  ::fchmod(r.file.get(), mode);
}

void selectDrive(Machine& m, std::string_view drive) {
  if (drive.empty()) return;
  char l = drive[0];
  if (l >= 'A' && l <= 'Z' && m.drives.mapped(l)) m.drives.current = l;
}

int32_t diskFreeSpace(Machine& m, std::string_view drive) {
  if (drive.empty()) return -1;
  char l = drive[0];
  if (l < 'A' || l > 'Z' || !m.drives.mapped(l)) return -1;
  // The count is 32 bits: a larger disk reads as the most it holds.
  return static_cast<int32_t>(std::clamp<int64_t>(m.backend.freeBytes(m, l), -1, std::numeric_limits<int32_t>::max()));
}

// Here -1 means a key is waiting and 0 that none is. Due ticks are run first, since a caller
// polling in a loop does not go through idle here.
int keyAvailable(Machine& m) {
  m.runDueTicks();
  return m.keyWaiting() ? -1 : 0;
}

KeyCode waitKey(Machine& m) {
  while (!m.keyWaiting()) m.idle();
  return m.takeKey();
}

int readKey(Machine& m, std::string& text) {
  KeyCode k = waitKey(m);
  if (text.empty()) text.resize(1);
  if (isExtended(k)) {
    text[0] = static_cast<char>(scanCode(k));
    return -1;
  }
  text[0] = static_cast<char>(k);
  return 0;
}

void waitSeconds(Machine& m, unsigned seconds) {
  if (seconds == 0) return;
  // The target is fixed once, so an idle that returns early does not lengthen the wait.
  Micros target = m.now() + static_cast<Micros>(seconds) * kSecond;
  while (m.now() < target) m.idle(target, false);
}

void waitTicks(Machine& m, int ticks) {
  if (ticks <= 0) return;
  // Only the low byte counts: 300 waits 44 ticks, and 256 returns at once.
  int counter = ticks & 0xFF;
  if (counter == 0) return;
  TickVector saved = m.userTick;
  // The first function counts a tick down, the second names the tick at which the count runs out,
  // at least one ahead of the last.
  m.userTick = TickVector{[&counter] {
                            if (counter > 0) --counter;
                          },
                          [&m, &counter] { return m.lastTick() + std::max(counter, 1); }};
  try {
    while (counter > 0) m.idle(kNever, false);
  } catch (...) {
    // The hook refers to the local counter, so it must be taken out on every way of leaving, an
    // exception included.
    m.userTick = saved;
    throw;
  }
  m.userTick = saved;
}

void disablePrintScreen(Machine& m) { m.printScreenEnabled = false; }
void enablePrintScreen(Machine& m) { m.printScreenEnabled = true; }

}  // namespace kelvor
