/*
 * Tests the ways out of a session: F9 and F10 on the main screen, and a signal that ends the
 * program. The key tests queue one key, call showMainScreen() and check the Flow it returns
 * against what a small tools object has noted. The signal tests run the whole program through
 * runKelvor(), one step for each wait, and then read UNHU.LOG. The rule behind them is that a
 * login session leaves one record, written at logoff or at the signal, unless the drive is full.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <vector>

#include "app/run.h"
#include "scenario/scenario_text.h"
#include "session/main_screen.h"
#include "session/password.h"
#include "support/no_tools.h"
#include "support/test_support.h"
#include "system/files.h"

namespace kelvor {
namespace {

TEST(MainScreenF9, OpensTheAdministratorMenuOnlyInAMasterPasswordSession) {
  struct Case {
    const char* typed;
    const char* master;
    bool admin;
  };
  const Case cases[] = {
      {"BOSS1", "Boss1", true},  // the master password, compared in capitals
      {"MARY", "Boss1", false},  // an ordinary user: F9 leaves for the menu
      {"", "Boss1", false},
  };
  for (const Case& c : cases) {
    test::SimMachine sm;
    Kelvor k(sm.m);
    k.config.securityMode = 2;
    k.config.masterPassword = c.master;
    // The level is 5 in each case, so the typed password alone decides whether F9 opens the
    // administrator menu.
    k.session = Session{"Someone", "5", c.typed, "09:31:10", "01-05-1990"};
    struct : test::NoTools {
      bool opened = false;
      Flow runAdminMenu(Kelvor&) override {
        opened = true;
        return Flow::End;
      }
    } tools;
    sm.backend.clock = fromDateTime(1990, 1, 5, 9, 31, 10);
    sm.m.pushKey(key::F9);
    // The key is already queued, as no script is set to type it. An empty result sends the caller
    // on to the menu.
    std::optional<Flow> f = showMainScreen(k, tools);
    EXPECT_EQ(tools.opened, c.admin) << c.typed;
    EXPECT_EQ(f.has_value(), c.admin) << c.typed;  // nothing: on to the menu
  }
}

TEST(MainScreenF10, EndsTheProgramOnlyWithoutLogin) {
  struct Case {
    int securityMode;
    Flow next;
    bool recorded;  // the session's record written
  };
  const Case cases[] = {
      {0, Flow::End, false},
      {1, Flow::End, false},
      {2, Flow::SessionGate, true},
      {3, Flow::SessionGate, true},
  };
  for (const Case& c : cases) {
    test::SimMachine sm;
    sm.drive.write("KELVOR/DATES.LOG", "01-05-1990\r\n01-05-1990\r\n");
    Kelvor k(sm.m);
    k.config.securityMode = static_cast<int16_t>(c.securityMode);
    k.session = Session{"Someone", "5", "MARY", "09:31:10", "01-05-1990"};
    struct : test::NoTools {
      bool recorded = false;
      void writeSessionRecord(Kelvor&) override { recorded = true; }
    } tools;
    sm.backend.clock = fromDateTime(1990, 1, 5, 9, 31, 10);
    sm.m.pushKey(key::F10);
    // With a login the program returns to the gate for the next user, and the session's record has
    // to be written on the way.
    EXPECT_EQ(showMainScreen(k, tools), c.next) << c.securityMode;
    EXPECT_EQ(tools.recorded, c.recorded) << c.securityMode;
    if (c.next == Flow::End) {
      // The text has 33 characters and the blanks fill the row to 80, so remains of the main
      // screen would fail the check.
      EXPECT_EQ(sm.row(2), "Type KELVOR to return to program." + std::string(47, ' '));
    }
  }
}

// The whole program on a simulated machine in mode 2, one step each time it
// waits: keys to type, or a signal that ends it.
struct CutSession : ::testing::Test {
  CutSession() {
    // The whole program sets up its own Kelvor, so the mode has to reach it through the
    // configuration file.
    std::vector<std::pair<std::string, std::string>> items = defaultConfigItems();
    items[0].second = "2";
    sm.drive.write("KELVOR/KELVOR.CNF", configFileText(items));
    sm.drive.write("KELVOR/DATES.LOG", "01-05-1990\r\n01-05-1990\r\n");
    sm.drive.write("KELVOR/USER.LOG",
                   scramblePassword("SECRET  ") + "5" + field("Mary Jones", 25) + std::string(10, ' '));
    sm.backend.clock = fromDateTime(1990, 1, 5, 9, 31, 10);
  }
  RunResult run(std::vector<std::function<void(Machine&)>> steps) {
    // A test may run the program twice on this machine, and the signal of the first run must not
    // be pending in the second.
    sm.m.pendingSignal = 0;
    sm.backend.script = [steps, next = size_t{0}](Machine& m) mutable {
      // The steps have to match the waits one for one; a wait too many throws.
      if (next == steps.size()) throw std::runtime_error("no step left");
      steps[next++](m);
    };
    return runKelvor(sm.m);
  }
  std::function<void(Machine&)> type(const std::string& text) {
    return [text](Machine& m) {
      for (char c : text) m.pushKey(static_cast<KeyCode>(c));
    };
  }
  std::function<void(Machine&)> signalAfter(int seconds, int sig) {
    return [this, seconds, sig](Machine& m) {
      // Moves the clock before raising the signal, so the record ends at the later time: 09:31:10
      // plus 90 s is 09:32:40, written as 09:32.
      sm.backend.clock += seconds * kSecond;
      m.pendingSignal = sig;
    };
  }
  test::SimMachine sm;
};

TEST_F(CutSession, SignalDuringASessionWritesItsRecord) {
  RunResult r = run({type("SECRET\r"), signalAfter(90, SIGTERM)});
  // 128 plus the signal number is the usual shell convention, 143 for SIGTERM.
  EXPECT_EQ(r.exitCode, 128 + SIGTERM);
  EXPECT_EQ(sm.drive.read("KELVOR/UNHU.LOG"), "MARY JONES               09:3109:32 0   01-05-1990");
}

TEST_F(CutSession, SignalWithoutAnOpenSessionWritesNothing) {
  // At the first password screen, and after a logoff that has written its record.
  RunResult r = run({signalAfter(1, SIGHUP)});
  EXPECT_EQ(r.exitCode, 128 + SIGHUP);
  EXPECT_FALSE(std::filesystem::exists(sm.drive.path / "KELVOR" / "UNHU.LOG"));
  // After F10 the next wait is at the password screen, so the signal finds no open session. A
  // second record behind the first would fail the comparison.
  r = run({type("SECRET\r"), [](Machine& m) { m.pushKey(key::F10); }, signalAfter(1, SIGHUP)});
  EXPECT_EQ(r.exitCode, 128 + SIGHUP);
  EXPECT_EQ(sm.drive.read("KELVOR/UNHU.LOG"), "MARY JONES               09:3109:31 0   01-05-1990");
}

TEST_F(CutSession, SignalWithDriveCFullLosesTheRecordButEnds) {
  // The record would take 50 bytes, yet 100 reported as free are too few for it to be written. The
  // loss must not open a box that waits for a key, since no step is left to answer it.
  sm.m.env["KELVOR_FREE_BYTES_C"] = "100";
  RunResult r = run({type("SECRET\r"), signalAfter(90, SIGTERM)});
  EXPECT_EQ(r.exitCode, 128 + SIGTERM);
  EXPECT_EQ(sm.drive.read("KELVOR/UNHU.LOG"), "");
}

}  // namespace
}  // namespace kelvor
