/*
 * Tests the password login against user files on a simulated drive: finding a record, filling the
 * session, the missing file, the log of refusals and the alarm before the dark screen. The fixture
 * keeps a simulated machine and a Kelvor in mode 2. A test writes its records with users(), sets
 * its answers with typeInTurn() and then calls runLogin(), whose waits call the script that types
 * the answers and moves the clock. The answers have to be set first, because runLogin() comes back
 * only when the login is over.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "session/login.h"
#include "session/password.h"
#include "session/user_file.h"
#include "support/test_support.h"
#include "system/files.h"

namespace kelvor {
namespace {

// A record as the administration program writes it.
std::string userRecord(std::string_view password, char level, std::string_view name) {
  // The parts add up to 8 + 1 + 25 + 10 = 44 bytes, the length on which the record count below
  // depends.
  return scramblePassword(field(password, 8)) + level + field(name, 25) + std::string(10, ' ');
}

// Thrown from the script when the texts run out, so a login that asks once too often fails the
// test instead of waiting without end.
struct NoMoreInput : std::runtime_error {
  NoMoreInput() : std::runtime_error("the program wants more keys than the test types") {}
};

struct Login : ::testing::Test {
  Login() {
    std::filesystem::create_directories(sm.drive.path / "KELVOR");  // the home that start-up has found
    // A fixed start lets the tests compare logged times as plain text.
    sm.backend.clock = fromDateTime(1990, 1, 5, 9, 31, 10);
    Config& c = k.config;
    c.securityMode = 2;
    c.mainForeground = 15, c.mainBackground = 1, c.boxForeground = 14, c.boxBackground = 1;
    c.mainAttr = 0x1F, c.boxAttr = 0x1E;
  }
  void users(const std::vector<std::string>& records) {
    std::string data;
    for (const std::string& r : records) data += r;
    sm.drive.write("KELVOR/USER.LOG", data);
  }
  // Each text is typed once the password screen waits for one (no refusal
  // message under it); otherwise a second passes.
  void typeInTurn(std::vector<std::string> texts) {
    // The script is called after this method has returned, so it holds its own copy of the texts,
    // and `mutable` lets its `next` move on from one wait to the next.
    sm.backend.script = [this, texts, next = size_t{0}](Machine& mm) mutable {
      sm.backend.target = sm.backend.clock + kSecond;
      if (sm.row(11).substr(32, 14) != "Enter Password" || sm.row(21) != std::string(80, ' ')) return;
      if (next == texts.size()) throw NoMoreInput();
      for (char c : texts[next++]) mm.pushKey(static_cast<KeyCode>(static_cast<uint8_t>(c)));
    };
  }
  test::SimMachine sm;
  Kelvor k{sm.m};
};

// Blanks behind a stored password are padding, but a typed one counts, so "ALPHA " finds nobody.
// Of two equal passwords the first in the file wins. The name of 30 letters was cut to 25 when its
// record was built.
TEST_F(Login, FindUserTakesTheFirstMatchIgnoringLetterCaseAndStoredBlanks) {
  users({userRecord("ALPHA", '3', "John Smith"), userRecord("secret", '5', "Mary Jones"),
         userRecord("TWIN", '2', "First Twin"), userRecord("TWIN", '7', "Second Twin"),
         userRecord("EIGHTKEY", '1', std::string(30, 'N'))});
  struct Case {
    const char* typed;
    const char* name;  // nullptr: no match
    const char* level;
  };
  const Case cases[] = {
      {"ALPHA", "John Smith", "3"},
      {"alpha", "John Smith", "3"},
      {"SECRET", "Mary Jones", "5"},
      {"TWIN", "First Twin", "2"},
      {"EIGHTKEY", "NNNNNNNNNNNNNNNNNNNNNNNNN", "1"},
      {"ALPHA ", nullptr, ""},
      {"ALPH", nullptr, ""},
      {"ALPHAS", nullptr, ""},
  };
  for (const Case& c : cases) {
    std::optional<UserMatch> u = findUser(sm.m, c.typed);
    ASSERT_EQ(u.has_value(), c.name != nullptr) << c.typed;
    if (u) {
      EXPECT_EQ(u->name, c.name) << c.typed;
      EXPECT_EQ(u->level, c.level) << c.typed;
    }
  }
}

TEST_F(Login, UserRecordsAreCountedToTheNearestWhole) {
  const std::string full = userRecord("LAST", '4', "Last User");
  struct Case {
    size_t records, extraBytes;
    int64_t count;
    bool lastFound;  // the cut last record still matches
  };
  // Half a record is 22 of 44 bytes. With 21 extra bytes the count stays 39 and the cut record is
  // not searched, although its password is complete. With 22 it rounds up to 40, and the record
  // matches because the password lies in its first 8 bytes.
  const Case cases[] = {{39, 0, 39, false}, {39, 21, 39, false}, {39, 22, 40, true}, {0, 0, 0, false}};
  for (const Case& c : cases) {
    std::vector<std::string> records(c.records, userRecord("OTHER", '1', "Someone"));
    if (c.extraBytes) records.push_back(full.substr(0, c.extraBytes));
    users(records);
    EXPECT_EQ(userRecordCount(sm.m), c.count) << c.records << "+" << c.extraBytes;
    EXPECT_EQ(findUser(sm.m, "LAST").has_value(), c.lastFound) << c.records << "+" << c.extraBytes;
  }
}

TEST(DenyRecord, KeepsOnlyHowManyKeysWereTyped) {
  struct Case {
    const char* typed;
    const char* password;
  };
  // A blank typed in front counts as a key, so " ABC" gives four stars.
  const Case cases[] = {{"", "        "}, {"ABC", "***     "}, {" ABC", "****    "}, {"NEARMISS", "********"}};
  for (const Case& c : cases) {
    std::string r = denyRecord(c.typed, "09:31:10", "01-05-1990");
    EXPECT_EQ(r, std::string(c.password) + "09:31:10  01-05-1990") << c.typed;
    EXPECT_EQ(r.size(), static_cast<size_t>(kDenyRecordLength));
  }
}

TEST_F(Login, AcceptedPasswordFillsTheSession) {
  users({userRecord("secret", '5', "Mary Jones  ")});
  typeInTurn({"sEcReT\r"});
  EXPECT_EQ(runLogin(k), Flow::SessionStart);
  EXPECT_EQ(k.session.userName, "Mary Jones");
  EXPECT_EQ(k.session.userLevel, "5");
  // Kept in capitals whatever the letter case typed.
  EXPECT_EQ(k.session.typedPassword, "SECRET");
  EXPECT_EQ(k.session.loginTime, "09:31:10");
  EXPECT_EQ(k.session.loginDate, "01-05-1990");
  EXPECT_TRUE(sessionOpen(k));
  // The session data stay as they are; the mode alone decides here that no session is open.
  k.config.securityMode = 1;
  EXPECT_FALSE(sessionOpen(k));
}

// No user file is written, and a lookup without one ends the program with code 53, so the master
// password has to be compared before the file is opened.
TEST_F(Login, MasterPasswordNeedsNoUserFile) {
  k.config.masterPassword = "Boss1";
  typeInTurn({"boss1\r"});
  EXPECT_EQ(runLogin(k), Flow::SessionStart);
  // The blank at the end belongs to this name, while names from the user file come back trimmed.
  EXPECT_EQ(k.session.userName, "System_Administrator ");
  EXPECT_EQ(k.session.userLevel, "9");
  EXPECT_EQ(k.session.typedPassword, "BOSS1");
}

TEST_F(Login, PleaseWaitLineFromFortyRecords) {
  for (size_t n : {39, 40}) {
    std::vector<std::string> records(n - 1, userRecord("OTHER", '1', "Someone"));
    // The match stands last, so the search has to pass the n - 1 records before it.
    records.push_back(userRecord("LAST", '2', "Last User"));
    users(records);
    typeInTurn({"LAST\r"});
    // The same Kelvor serves both passes; without this the user of the first could satisfy the
    // check in the second.
    k.session = Session{};
    EXPECT_EQ(runLogin(k), Flow::SessionStart);
    EXPECT_EQ(k.session.userName, "Last User");
    // The password screen is still there: the main screen has not been drawn yet.
    std::string shown = sm.row(22).substr(21, 30);
    EXPECT_EQ(shown, n >= 40 ? "Please wait, checking password" : std::string(30, ' ')) << n;
    if (n >= 40) {
      EXPECT_EQ(sm.m.video.at(0, 21, 21).attr, 0x1F);
    }
  }
}

TEST_F(Login, MissingUserFileEndsAfterErrorBox) {
  // The second text is meant for the error box: the prompt still shows on row 11 and row 21 is
  // blank, so the script types Enter there.
  typeInTurn({"MARY\r", "\r"});
  try {
    runLogin(k);
    FAIL() << "the login went on";
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.code, 53);
  }
  EXPECT_EQ(k.errorCode, 53);
  EXPECT_EQ(sm.row(12).substr(11, 15), "The code is 53 ");
  EXPECT_TRUE(sm.m.keys.empty());  // the error box took the key
}

TEST_F(Login, RefusalsLogNoTypedTextAndLockAfterTheThird) {
  users({userRecord("SECRET", '5', "Mary Jones")});
  typeInTurn({"NEARMIS\r", "SECRE\r", "\r", "SECRET\r"});
  EXPECT_EQ(runLogin(k), Flow::SessionStart);
  std::string log = sm.drive.read("KELVOR/DENY.LOG");
  // The entries lie six seconds apart, as the next password is typed only after the message has
  // gone. An empty password is logged as eight blanks.
  EXPECT_EQ(log,
            "******* 09:31:10  01-05-1990"
            "*****   09:31:16  01-05-1990"
            "        09:31:22  01-05-1990");
  EXPECT_EQ(log.find("SECRE"), std::string::npos);
  // The tones of one alarm, 5268: an alarm after an earlier refusal would raise the sum.
  EXPECT_EQ(sm.m.speaker.queued, 2 * 2634);
}

TEST_F(Login, AlarmRisesWhileTheBackgroundRunsThroughNineIndices) {
  std::vector<int> backgrounds;  // as set when the program waits for the speaker
  sm.backend.script = [&](Machine& mm) {
    // A wait of one millisecond is shorter than a tone of 5492 microseconds, so the changes are
    // seen one by one; an unchanged value is not noted again.
    if (backgrounds.empty() || backgrounds.back() != mm.video.bg) backgrounds.push_back(mm.video.bg);
    sm.backend.target = sm.backend.clock + kSecond / 1000;
  };
  Micros start = sm.m.now();
  sm.m.pushKey('A');
  alarmAndLock(k);
  // Expected are 5236 x 5492 microseconds, about 28.76 s, plus 30 s of dark. The first span runs
  // until the tones are queued, not until all 5268 have been heard.
  double seconds = static_cast<double>(sm.m.now() - start) / kSecond;

  const std::vector<Tone>& tones = sm.backend.played;
  ASSERT_EQ(tones.size(), 5268u);
  // The tones come in pairs of 50 + 3i and 100 + 3i hertz with i from 0 to 2633, so the last pair
  // is 50 + 7899 = 7949 and 7999.
  EXPECT_EQ(tones[0].hz, 50);
  EXPECT_EQ(tones[1].hz, 100);
  EXPECT_EQ(tones[2].hz, 53);
  EXPECT_EQ(tones[5266].hz, 7949);
  EXPECT_EQ(tones[5267].hz, 7999);
  EXPECT_TRUE(std::all_of(tones.begin(), tones.end(), [](const Tone& t) { return t.length == 5492; }));
  // The steps while the queue is full show every index in turn, 8 included;
  // the last value is the dark screen.
  ASSERT_GT(backgrounds.size(), 100u);
  EXPECT_NE(std::find(backgrounds.begin(), backgrounds.end(), 8), backgrounds.end());
  // Stops before the last value, since the 0 of the dark screen need not follow the index before
  // it.
  for (size_t i = 1; i + 1 < backgrounds.size(); ++i) EXPECT_EQ(backgrounds[i], (backgrounds[i - 1] + 1) % 9) << i;
  EXPECT_EQ(sm.m.video.fg, 0);
  EXPECT_EQ(sm.m.video.bg, 0);
  EXPECT_EQ(sm.row(13), std::string(80, ' '));
  EXPECT_EQ(sm.m.video.at(0, 12, 40).attr, 0);
  // The tones queue for about 28.8 seconds, then 30 dark seconds follow.
  EXPECT_NEAR(seconds, 5236 * 0.005492 + 30, 0.1);
  EXPECT_EQ(sm.m.keys.size(), 1u);  // left for the next password screen to drop
}

}  // namespace
}  // namespace kelvor
