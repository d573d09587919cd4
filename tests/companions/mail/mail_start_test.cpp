// The text handed over as a password check of the caller's.
#include "companions/mail/mail_start.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "session/password.h"
#include "session/user_file.h"
#include "support/test_support.h"
#include "system/files.h"

namespace kelvor::mail {
namespace {

namespace fs = std::filesystem;

struct Admit : ::testing::Test {
  Admit() {
    sm.backend.clock = fromDateTime(2027, 3, 15, 10, 0, 0);
    sm.drive.write("KELVOR/USER.LOG", scramblePassword(field("TPW", 8)) + "5" + field("Tester", 25) + field("", 10));
    setting.masterPassword = "BOSS";
    guesser.uid = 1000;
  }
  Identity admit(std::string_view tail) { return admitReader(sm.m, tail, setting, guesser); }
  std::string denyLog() const {
    return fs::exists(sm.drive.path / "KELVOR/DENY.LOG") ? sm.drive.read("KELVOR/DENY.LOG") : "";
  }
  test::SimMachine sm;
  MailSetting setting;
  Guesser guesser;
};

using namespace std::string_literals;

// Three wrong, each logged by its password part and paused; then even the
// right pair is refused unchecked until 30 s after the third. No text at all
// is no check.
TEST_F(Admit, TheFourthGuessIsRefusedUnchecked) {
  EXPECT_NE(admit("").error.find("No user was given"), std::string::npos);
  EXPECT_FALSE(fs::exists(sm.drive.path / "KELVOR/DENY.CNT"));
  for (const std::string& tail : {"Tester\0WRONG"s, "Tester"s, "Nobody\0TPW"s}) {
    SCOPED_TRACE(tail);
    Micros before = sm.backend.clock;
    Identity id = admit(tail);
    EXPECT_FALSE(id.error.empty());
    EXPECT_EQ(id.reader.name, "");
    EXPECT_EQ(sm.backend.clock - before, kRefusalPause);
  }
  EXPECT_EQ(denyLog(),
            "*****   10:00:00  03-15-2027"
            "******  10:00:02  03-15-2027"
            "***     10:00:04  03-15-2027");
  Identity locked = admit("Tester\0TPW"s);
  EXPECT_EQ(locked.error, "Too many wrong passwords: try again in 28 seconds.");
  EXPECT_EQ(locked.reader.name, "");
  EXPECT_EQ(denyLog().size(), 3u * kDenyRecordLength);

  sm.backend.clock += 28 * kSecond;
  EXPECT_EQ(admit("Tester\0TPW"s).reader.name, "Tester");
  EXPECT_FALSE(admit("Tester\0WRONG"s).error.empty());
  EXPECT_TRUE(admit("boss").reader.administrator);  // the count went back to 0 each time
  EXPECT_FALSE(admit("Tester\0WRONG"s).error.empty());
  EXPECT_FALSE(admit("Tester\0WRONG"s).error.empty());
  EXPECT_EQ(admit("Tester\0TPW"s).reader.name, "Tester");
}

}  // namespace
}  // namespace kelvor::mail
