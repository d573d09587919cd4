#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include "app/run.h"
#include "executor/executor.h"
#include "scenario/scenario_text.h"
#include "session/password.h"
#include "support/test_support.h"
#include "system/files.h"
#include "system/services.h"

namespace kelvor {
namespace {

// A companion stand-in: writes its argv and its environment's tail
// descriptor, then what it read from that descriptor.
constexpr const char* kRecorder =
    "#!/bin/sh\n"
    "{ printf '%s|' \"$@\"; echo \"fd=${KELVOR_TAIL_FD:-none}\"; "
    "[ -n \"$KELVOR_TAIL_FD\" ] && cat <&\"$KELVOR_TAIL_FD\"; } > OUT.TXT\n";

void program(test::TempDir& d, const std::string& rel, const std::string& text) {
  d.write(rel, text);
  chmod((d.path / rel).c_str(), 0755);
}

TEST(CompanionStart, TheTailTravelsOnAPipeAndNeverOnTheCommandLine) {
  struct Case {
    const char* line;
    std::optional<std::string> tail;
    const char* argv;  // what the program saw as its arguments
    const char* piped;
  };
  const Case cases[] = {
      {"REC \x01", "SECRET", "\x01|", "SECRET"},
      {"REC \x04", "Mary Ann Jones", "\x04|", "Mary Ann Jones"},  // blanks stay one name
      {"REC \x02\x03", "", "\x02\x03|", ""},
  };
  for (const Case& c : cases) {
    test::SimMachine sm;
    program(sm.drive, "REC", kRecorder);
    sm.m.env["PATH"] = "/usr/bin:/bin";
    ASSERT_EQ(runCommandLine(sm.m, c.line, c.tail), 0);
    std::string out = sm.drive.read("OUT.TXT");
    size_t fd = out.find("fd=");
    ASSERT_NE(fd, std::string::npos) << out;
    EXPECT_EQ(out.substr(0, fd), c.argv);
    EXPECT_NE(out.substr(fd, 7), "fd=none") << out;
    EXPECT_EQ(out.substr(out.find('\n') + 1), c.piped);
  }
}

TEST(CompanionStart, OtherProgramsGetNoTailDescriptor) {
  test::SimMachine sm;
  program(sm.drive, "REC", kRecorder);
  sm.m.env["KELVOR_TAIL_FD"] = "0";  // inherited from whoever started Kelvor: not passed on
  ASSERT_EQ(runCommandLine(sm.m, "REC \x01"), 0);
  EXPECT_EQ(sm.drive.read("OUT.TXT"), "\x01|fd=none\n");
}

TEST(CompanionStart, ACompanionStartsOverTheScreenAsItIs) {
  test::SimMachine sm;
  program(sm.drive, "QUIET", "#!/bin/sh\nexit 0\n");
  sm.m.video.at(0, 3, 10) = Cell{'K', 0x1F};
  ASSERT_EQ(runCommandLine(sm.m, "QUIET \x02\x03", std::string()), 0);
  EXPECT_EQ(sm.m.video.at(0, 3, 10), (Cell{'K', 0x1F}));
  ASSERT_EQ(runCommandLine(sm.m, "QUIET"), 0);  // any other one-line command gets a blank terminal
  EXPECT_EQ(sm.m.video.at(0, 3, 10), (Cell{' ', 7}));
}

// The whole program in mode 3: the password that opens the administrator
// menu reaches ADMIN.EXE on its pipe only, and the exit to DOS makes the
// start-up files visible and writable again.
TEST(AdminMenu, PasswordOnThePipeAndStartUpFilesGivenBackOnTheExit) {
  test::SimMachine sm;
  std::vector<std::pair<std::string, std::string>> items = defaultConfigItems();
  items[0].second = "3";
  for (auto& [name, value] : items)
    if (name == "masterPassword") value = "BOSS";
  sm.drive.write("KELVOR/KELVOR.CNF", configFileText(items));
  sm.drive.write("KELVOR/DATES.LOG", "01-05-1990\r\n01-05-1990\r\n");
  sm.drive.write("KELVOR/USER.LOG",
                 scramblePassword("ROSE    ") + "3" + field("Rose Tyler", 25) + std::string(10, ' '));
  sm.drive.write("AUTOEXEC.BAT", "PATH C:\\\r\n");
  sm.drive.write("CONFIG.SYS", "FILES=20\r\n");
  program(sm.drive, "KELVOR/ADMIN.EXE", kRecorder);
  sm.backend.clock = fromDateTime(1990, 1, 5, 9, 31, 10);
  int during = -1;
  std::vector<std::function<void(Machine&)>> steps = {
      [](Machine& m) {
        for (char c : std::string("boss\r")) m.pushKey(static_cast<KeyCode>(c));
      },
      [](Machine& m) { m.pushKey(key::F9); },
      [&](Machine& m) {
        during = fileAttributes(m, "C:\\AUTOEXEC.BAT");
        m.pushKey('X');
      },
  };
  sm.backend.script = [&steps, next = size_t{0}](Machine& m) mutable {
    if (next == steps.size()) throw std::runtime_error("no step left");
    steps[next++](m);
  };
  RunResult r = runKelvor(sm.m);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(during, 3);  // hidden and read-only while Kelvor runs
  EXPECT_EQ(fileAttributes(sm.m, "C:\\AUTOEXEC.BAT"), 32);
  EXPECT_EQ(fileAttributes(sm.m, "C:\\CONFIG.SYS"), 32);
  std::string out = sm.drive.read("KELVOR/OUT.TXT");
  EXPECT_EQ(out.substr(0, 5), "\x01|fd=") << out;  // the password is not among the arguments
  EXPECT_EQ(out.substr(out.find('\n')), "\nBOSS") << out;
  EXPECT_EQ(sm.drive.read("KELVOR/UNHU.LOG"), "SYSTEM_ADMINISTRATOR     09:3109:31 0   01-05-1990");
}

}  // namespace
}  // namespace kelvor
