#include "session/dates_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "session/config_items.h"
#include "system/files.h"

namespace kelvor {

DatesLock::DatesLock(Machine& m) {
  Reached home = openDriveFile(m.drives, "C:\\KELVOR", O_RDONLY | O_DIRECTORY);
  if (home.file.valid() && lockFile(home.file.get(), LOCK_EX)) fd_ = home.file.release();
}

void DatesLock::release() {
  if (fd_ < 0) return;
  ::flock(fd_, LOCK_UN);
  ::close(fd_);
  fd_ = -1;
}

Dates datesOnFile(const Kelvor& k) {
  Dates d{k.config.lastEventDate, k.config.lastPurgeDate};
  Machine& m = k.m;
  if (fileLength(m, kDatesFile) < 0) return d;
  std::string data = readWholeFile(m, kDatesFile);
  ItemReader reader(data);
  if (std::optional<std::string> event = reader.next()) {
    d.lastEvent = *event;
    if (std::optional<std::string> purge = reader.next()) d.lastPurge = *purge;
  }
  return d;
}

void replaceDates(Machine& m, std::string_view name, const Dates& d) {
  replaceTextFile(m, name, {d.lastEvent, d.lastPurge});
}

}  // namespace kelvor
