// AllSlotsHeld of test_support.h, in a file of its own: it needs the
// executor, which a test program that holds no slots does not link.
#include "support/test_support.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "executor/instance_file.h"

namespace kelvor::test {

namespace fs = std::filesystem;

AllSlotsHeld::AllSlotsHeld(const TempDir& drive, const std::string& file) {
  rlimit l{};
  rlim_t want = kInstanceSlots + 64;
  if (getrlimit(RLIMIT_NOFILE, &l) != 0 || l.rlim_max < want) return;
  if (l.rlim_cur < want) {
    l.rlim_cur = want;
    if (setrlimit(RLIMIT_NOFILE, &l) != 0) return;
  }
  fs::create_directories(drive.path / "KELVOR");
  for (int n = 0; n < kInstanceSlots; ++n) {
    std::string name = slotName("C:\\KELVOR\\" + file, n).substr(10);
    int fd = open((drive.path / "KELVOR" / name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;
    fds.push_back(fd);
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) return;
  }
  ready = true;
}

AllSlotsHeld::~AllSlotsHeld() {
  for (int fd : fds) close(fd);
}

void AllSlotsHeld::release(int slot) {
  close(fds[static_cast<size_t>(slot)]);
  fds[static_cast<size_t>(slot)] = -1;
}

}  // namespace kelvor::test
