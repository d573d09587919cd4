// kelvor-admin's command machine: the real disk and terminal, whatever the
// environment says, a time of day that stays where the command began, and
// waits that pass in real time but never for a key.
#include "machine/headless_backend.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

#include "machine/machine.h"
#include "support/test_support.h"

namespace kelvor {
namespace {

TEST(HeadlessBackend, AnswersFromTheMachineNotFromTheSimulationsSettings) {
  test::TempDir drive;
  const Micros began = fromDateTime(2027, 3, 15, 10, 0, 0);
  HeadlessBackend b(began);
  Machine m(b);
  m.drives.roots['C' - 'A'] = drive.path;
  m.env["KELVOR_FREE_BYTES_C"] = "-7";  // what no disk has
  m.env["KELVOR_TERMINAL"] = "/dev/pts/99";

  EXPECT_GE(b.freeBytes(m, 'C'), 0);
  EXPECT_EQ(b.freeBytes(m, 'Q'), -1);  // no such drive
  const char* tty = ::ttyname(0);
  EXPECT_EQ(b.terminalName(m), tty ? tty : "");

  const Micros start = b.now();
  b.wait(m, start + 2000, false);
  EXPECT_GE(b.now(), start + 2000);
  EXPECT_EQ(b.timeOfDay(), began);
  EXPECT_THROW(b.wait(m, b.now() + kSecond, true), std::runtime_error);
}

}  // namespace
}  // namespace kelvor
