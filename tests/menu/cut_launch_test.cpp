/*
 * Cuts a session with SIGHUP or SIGTERM while a menu program runs, then checks what reaches the
 * session log. The fixture puts a configuration, one user and two shell scripts on a simulated
 * drive C. A test hands run() its steps, each a text to wait for and an action, and the backend's
 * script plays them in order. Drive and clock outlast a run, so the next one sees what the last
 * left behind.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <functional>
#include <vector>

#include "app/run.h"
#include "scenario/scenario_text.h"
#include "session/password.h"
#include "support/catalogue_fixture.h"
#include "system/files.h"

namespace kelvor {
namespace {

namespace fs = std::filesystem;

// The whole program on a simulated machine in mode 2 with one user and a
// menu of two real programs: one that waits for a line, one that ends at once.
struct CutLaunch : ::testing::Test {
  CutLaunch() {
    std::vector<std::pair<std::string, std::string>> items = defaultConfigItems();
    items[0].second = "2";
    sm.drive.write("KELVOR/KELVOR.CNF", configFileText(items));
    sm.drive.write("KELVOR/DATES.LOG", "01-05-1990\r\n01-05-1990\r\n");
    sm.drive.write("KELVOR/USER.LOG",
                   scramblePassword("SECRET  ") + "5" + field("Mary Jones", 25) + std::string(10, ' '));
    test::writeCatalogue(sm.drive, {{1, test::programEntry("Waiter", "C:\\BIN\\", "WAIT.EXE")},
                                    {2, test::programEntry("Quick", "C:\\BIN\\", "QUICK.EXE")}});
    program("BIN/WAIT.EXE", "#!/bin/sh\necho waiting\nread x\n");
    program("BIN/QUICK.EXE", "#!/bin/sh\nexit 0\n");
    sm.backend.clock = fromDateTime(1990, 1, 5, 9, 31, 10);
  }
  void program(const std::string& rel, const std::string& text) {
    sm.drive.write(rel, text);
    fs::permissions(sm.drive.path / rel, fs::perms::owner_all);
  }
  bool shows(const std::string& text) const {
    for (int r = 1; r <= 25; ++r)
      if (sm.row(r).find(text) != std::string::npos) return true;
    return false;
  }
  // Each step waits until the screen shows its text, then acts; in between
  // virtual time runs on.
  struct Step {
    std::string when;
    std::function<void(Machine&)> act;
  };
  RunResult run(std::vector<Step> steps) {
    // The machine is reused, so the signal that cut the run before must be cleared or it could cut
    // this one too.
    sm.m.pendingSignal = 0;
    // The closure owns a copy of the steps and its own counter, so each run begins at step 0. A
    // call after the last step throws instead of waiting on.
    sm.backend.script = [this, steps, next = size_t{0}](Machine& m) mutable {
      if (next == steps.size()) throw std::runtime_error("no step left");
      if (shows(steps[next].when)) {
        steps[next++].act(m);
      } else {
        // The text is not there yet: a target a tenth of a second ahead gives a running program
        // time to print.
        sm.backend.target = sm.backend.clock + kSecond / 10;
      }
    };
    return runKelvor(sm.m);
  }
  static std::function<void(Machine&)> keys(std::vector<KeyCode> ks) {
    return [ks](Machine& m) {
      for (KeyCode k : ks) m.pushKey(k);
    };
  }
  static std::function<void(Machine&)> signal(int sig) {
    return [sig](Machine& m) { m.pendingSignal = sig; };
  }
  static std::vector<KeyCode> typed(const std::string& text) { return std::vector<KeyCode>(text.begin(), text.end()); }
  test::SimMachine sm;
};

TEST_F(CutLaunch, ASessionCutWhileAProgramRunsIsLoggedOnce) {
  for (int sig : {SIGHUP, SIGTERM}) {
    // Both signals use the same drive and clock, so the old log goes and the time returns to
    // 09:31:10.
    fs::remove(sm.drive.path / "KELVOR/UNHU.LOG");
    sm.backend.clock = fromDateTime(1990, 1, 5, 9, 31, 10);
    RunResult r = run({{"Password", keys(typed("SECRET\r"))},
                       {"Please make a selection", keys({' '})},
                       {"Waiter", keys({'\r'})},
                       {"waiting", signal(sig)}});
    EXPECT_EQ(r.exitCode, 128 + sig);
    EXPECT_EQ(sm.drive.read("KELVOR/UNHU.LOG"), "MARY JONES               09:3109:31 0   01-05-1990") << sig;
    // The next session's launch finds no launch of the cut one to log.
    r = run({{"Password", keys(typed("SECRET\r"))},
             {"Please make a selection", keys({' '})},
             {"Quick", keys({'Q'})},
             {"Please make a selection", keys({key::F10})},
             {"Password", signal(SIGTERM)}});
    EXPECT_EQ(r.exitCode, 128 + SIGTERM);
    // Two plain records: the cut session and this one, which F10 ended. A launch left open by the
    // cut session would show here as a further record marked -ERROR-.
    EXPECT_EQ(sm.drive.read("KELVOR/UNHU.LOG"),
              "MARY JONES               09:3109:31 0   01-05-1990"
              "MARY JONES               09:3109:31 0   01-05-1990")
        << sig;
  }
}

}  // namespace
}  // namespace kelvor
