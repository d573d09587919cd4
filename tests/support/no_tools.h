// Tools for a test of one screen: each fails the test when called, and the
// test overrides the ones its screen is meant to reach.
#pragma once
#include <gtest/gtest.h>

#include "session/flow.h"

namespace kelvor::test {

struct NoTools : Tools {
  Flow runMenu(Kelvor&) override { return unexpected("runMenu"); }
  Flow showHelp(Kelvor&) override { return unexpected("showHelp"); }
  Flow runDosShell(Kelvor&) override { return unexpected("runDosShell"); }
  void runCalculator(Kelvor&) override { unexpected("runCalculator"); }
  void runMail(Kelvor&) override { unexpected("runMail"); }
  void checkMail(Kelvor&) override { unexpected("checkMail"); }
  bool showSystemInfo(Kelvor&) override {
    unexpected("showSystemInfo");
    return false;
  }
  Flow runAdminMenu(Kelvor&) override { return unexpected("runAdminMenu"); }
  void writeSessionRecord(Kelvor&) override { unexpected("writeSessionRecord"); }
  void checkRecurringEvent(Kelvor&) override { unexpected("checkRecurringEvent"); }
  void purgeLogs(Kelvor&) override { unexpected("purgeLogs"); }

 private:
  static Flow unexpected(const char* tool) {
    ADD_FAILURE() << "the screen called " << tool;
    return Flow::End;
  }
};

}  // namespace kelvor::test
