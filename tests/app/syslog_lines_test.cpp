// The syslog lines of a run, read from a socket of the test's own in place
// of /dev/log: a refused password, a login, a program run and the logoff.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/scenario.h"
#include "support/datagram_listener.h"
#include "support/test_support.h"

namespace kelvor {
namespace {

namespace fs = std::filesystem;

struct SyslogRun : ::testing::Test {
  SyslogRun() { fs::create_directories(dir.path / "c"); }
  int run(const std::string& text) {
    dir.write("t.scn", text);
    ScenarioOptions o;
    o.drives['C'] = dir.path / "c";
    return runScenario(dir.path / "t.scn", o);
  }
  std::string head(const std::string& pri, const std::string& time) const {
    return "<" + pri + ">Jan  5 " + time + " kelvor[" + std::to_string(::getpid()) + "]: ";
  }
  std::string drive() const { return "drive=\"" + (dir.path / "c").string() + "\""; }
  test::TempDir dir;
  test::DatagramListener log{dir.path / "log"};
};

const std::string kRun = R"(clock 01-05-1990 09:31:10
config securityMode=2 logUnhp=Y
env KELVOR_SYSLOG=local3
env KELVOR_TERMINAL=/dev/pts/7
env "SSH_CONNECTION=203.0.113.9 50022 10.0.0.1 22"
user "ROSE" 3 "Rose \"R\" Tyler"
entry 1 "Word processor" "C:\\WP\\" "WP.EXE" "" 0 N N
file C:\WP\WP.EXE "not a program"
start
type "rosa\r"
wait 6
type "rose\r"
expect 12 17 "Good morning......Rose"
key Enter Enter
wait 1
expect 11 12 "Kelvor -ERROR-"
wait 720
key Enter
expect 12 17 "Good morning"
key F10
expect 11 33 "Enter Password"
)";

TEST_F(SyslogRun, ARefusalALaunchAndALogoffEachSendOneLine) {
  ASSERT_TRUE(log.bound);
  std::string text = kRun;
  text.insert(text.find("start\n"), "env KELVOR_SYSLOG_SOCKET=" + log.path.string() + "\n");
  ASSERT_EQ(run(text), 0);
  const std::string where = "terminal=\"/dev/pts/7\" remote=203.0.113.9 ";
  std::vector<std::string> want = {
      // AUTHPRIV (10) and notice: 85. Nothing of the password.
      head("85", "09:31:10") + "event=refused " + where + "attempts=1 " + drive(),
      // LOCAL3 (19) and info: 158. The user as the records have it, quotes escaped.
      head("158", "09:43:17") + "event=program user=\"ROSE \\\"R\\\" TYLER\" level=3 " + where +
          "program=\"C:\\\\WP\\\\WP.EXE\" title=\"Word processor\" start=1990-01-05T09:31:16 "
          "end=1990-01-05T09:43:17 hours=0.2 " + drive(),
      head("158", "09:43:17") + "event=session user=\"ROSE \\\"R\\\" TYLER\" level=3 " + where +
          "start=1990-01-05T09:31:16 end=1990-01-05T09:43:17 hours=0.2 " + drive(),
  };
  EXPECT_EQ(log.take(), want);
}

TEST_F(SyslogRun, ASessionLeftByALaunchThatNeverCameBackIsSentAsTheDriveLogsIt) {
  ASSERT_TRUE(log.bound);
  ASSERT_EQ(run("clock 01-05-1990 00:20:00\nhome\nenv KELVOR_SYSLOG=user\nenv KELVOR_SYSLOG_SOCKET=" +
                log.path.string() + "\n" + R"(entry 1 "Word processor" "C:\\WP\\" "WP.EXE" "" 0 N N
file C:\WP\WP.EXE "not a program"
file C:\KELVOR\KELVOR.TMP "John Smith\r\n01-04-1990\r\n23:50:00\r\n"
start
key Enter Enter
wait 1
key Enter
expect 12 17 "Good morning......."
)"),
            0);
  std::vector<std::string> want = {
      head("14", "00:20:00") + "event=session user=\"-ERROR- JOHN SMITH\" level=- terminal=\"\" "
          "start=1990-01-04T23:50:00 end=1990-01-05T00:20:00 hours=0.5 " + drive(),
      // No login: no user, no level.
      head("14", "00:20:01") + "event=program user=\"\" level=- terminal=\"\" program=\"C:\\\\WP\\\\WP.EXE\" "
          "title=\"Word processor\" start=1990-01-05T00:20:00 end=1990-01-05T00:20:01 hours=0 " + drive(),
  };
  EXPECT_EQ(log.take(), want);
}

TEST_F(SyslogRun, NothingIsSentWithoutTheSetting) {
  ASSERT_TRUE(log.bound);
  std::string text = kRun;
  text.erase(text.find("env KELVOR_SYSLOG=local3\n"), std::strlen("env KELVOR_SYSLOG=local3\n"));
  text.insert(text.find("start\n"), "env KELVOR_SYSLOG_SOCKET=" + log.path.string() + "\n");
  ASSERT_EQ(run(text), 0);
  EXPECT_TRUE(log.take().empty());
}

TEST_F(SyslogRun, AMissingSocketLosesTheLinesAndNothingElse) {
  std::string text = kRun;
  text.insert(text.find("start\n"), "env KELVOR_SYSLOG_SOCKET=" + (dir.path / "none").string() + "\n");
  const std::string name = R"(ROSE \"R\" TYLER           )";  // blank-padded to 25 as stored
  text += R"(expect-file C:\KELVOR\UNHU.LOG ")" + name + R"(09:3109:43 .2  01-05-1990")" + "\n";
  text += R"(expect-file C:\KELVOR\UNHP.LOG "WP.EXE      09:3109:43 .2  01-05-1990)" + name + "\"\n";
  EXPECT_EQ(run(text), 0);
}

}  // namespace
}  // namespace kelvor
