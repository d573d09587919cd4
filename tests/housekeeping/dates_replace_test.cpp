#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <set>

#include "housekeeping/log_purge.h"
#include "housekeeping/recurring_event.h"
#include "support/test_support.h"

namespace kelvor {
namespace {

namespace fs = std::filesystem;

// Ways DATES.LOG cannot be replaced. A read-only directory does not stop
// root; a file-size limit of 0 stops every writer, root too.
enum class Refusal { ReadOnlyDirectory, NoRoomForAByte };

class Refused {
 public:
  Refused(Refusal r, fs::path home) : r_(r), home_(std::move(home)) {
    if (r_ == Refusal::ReadOnlyDirectory) {
      fs::permissions(home_, fs::perms::owner_read | fs::perms::owner_exec);
      return;
    }
    getrlimit(RLIMIT_FSIZE, &saved_);
    rlimit none = saved_;
    none.rlim_cur = 0;
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);  // the write fails instead
    setrlimit(RLIMIT_FSIZE, &none);
  }
  ~Refused() {
    if (r_ == Refusal::ReadOnlyDirectory) {
      fs::permissions(home_, fs::perms::owner_all);
      return;
    }
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, oldHandler_);
  }

 private:
  Refusal r_;
  fs::path home_;
  rlimit saved_{};
  void (*oldHandler_)(int) = SIG_DFL;
};

std::set<std::string> namesIn(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// An event and a purge both due; each must end with the platform's message
// and leave DATES.LOG, the logs and the directory as they were, without
// the command having run.
void expectNothingChanged(Refusal how, const char* message) {
  for (bool purge : {false, true}) {
    SCOPED_TRACE(purge ? "purge" : "event");
    test::SimMachine sm;
    sm.backend.clock = fromDateTime(1990, 2, 1, 8, 0, 0);
    const std::string dates = "01-31-1990\r\n01-02-1990\r\n";
    sm.drive.write("KELVOR/DATES.LOG", dates);
    sm.drive.write("KELVOR/DENY.LOG", "DENY january");
    sm.drive.write("KELVOR/EVENT.BAT", "#!/bin/sh\necho ran > RAN.OUT\n");
    fs::path home = sm.drive.path / "KELVOR";
    fs::permissions(home / "EVENT.BAT", fs::perms::owner_all);
    changeDir(sm.m.drives, "C:\\KELVOR");
    Kelvor k{sm.m};
    k.config.eventCommand = "EVENT.BAT";
    k.config.eventFrequency = "Daily";
    k.config.purgeSwitch = "Y";
    k.config.lastEventDate = "01-31-1990";
    k.config.lastPurgeDate = "01-02-1990";
    std::set<std::string> before = namesIn(home);
    std::string got;
    {
      Refused refused(how, home);
      try {
        purge ? purgeLogs(k) : checkRecurringEvent(k);
      } catch (const ProgramExit& e) {
        got = e.message;
      }
    }
    EXPECT_EQ(got, message);
    EXPECT_EQ(sm.drive.read("KELVOR/DATES.LOG"), dates);
    EXPECT_EQ(sm.drive.read("KELVOR/DENY.LOG"), "DENY january");
    EXPECT_EQ(namesIn(home), before);  // no new file left behind, no RAN.OUT
  }
}

TEST(DatesNotReplaced, ReadOnlyDirectory) {
  if (geteuid() == 0) GTEST_SKIP() << "a read-only directory does not stop root; NoRoomForAByte covers root";
  expectNothingChanged(Refusal::ReadOnlyDirectory, "Permission denied");
}

TEST(DatesNotReplaced, NoRoomForAByte) { expectNothingChanged(Refusal::NoRoomForAByte, "Disk full"); }

}  // namespace
}  // namespace kelvor
