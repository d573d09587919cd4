// The full-screen program on the simulated machine, driven by keys.
#include "companions/admin/full_screen.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "companions/admin/init.h"
#include "companions/admin/store.h"
#include "console/screen.h"
#include "menu/catalogue.h"
#include "menu/key_script.h"
#include "session/config.h"
#include "session/guess_limit.h"
#include "session/user_file.h"
#include "system/files.h"

namespace kelvor {
namespace {

namespace fs = std::filesystem;

struct OutOfKeys {};

struct FullScreen : ::testing::Test {
  FullScreen() {
    km.backend.clock = fromDateTime(2027, 3, 15, 10, 0, 0);
    admin::initInstallation(m, "/opt/kelvor/bin", true);
    km.backend.script = [this](Machine& mm) {
      screens.push_back(screenText());
      sampleAttrs.push_back(km.attr(5, 63));
      if (next == keys.size()) throw OutOfKeys{};
      mm.pushKey(keys[next++]);
    };
  }
  void type(std::string_view text) {
    for (char ch : text) keys.push_back(static_cast<KeyCode>(ch));
  }
  void press(std::initializer_list<KeyCode> ks) { keys.insert(keys.end(), ks); }
  int run(std::string_view tail) { return admin::runFullScreen(m, tail); }
  std::string screenText() const {
    std::string s;
    for (int r = 1; r <= kRows; ++r) s += km.text(r, 1, kCols) + "\n";
    return s;
  }
  bool anyScreenShows(std::string_view text) const {
    for (const std::string& s : screens)
      if (s.find(text) != std::string::npos) return true;
    return false;
  }
  Config config() {
    Kelvor k(m);
    readConfig(k);
    return k.config;
  }
  std::map<std::string, std::string> files() const {
    std::map<std::string, std::string> all;
    for (const auto& e : fs::recursive_directory_iterator(km.drive.path))
      if (e.is_regular_file()) all[e.path().string()] = km.drive.read(fs::relative(e.path(), km.drive.path).string());
    return all;
  }
  // The files but the refused passwords' log and the counter of the checks,
  // which every start writes.
  std::map<std::string, std::string> filesButRefusals() const {
    std::map<std::string, std::string> all = files();
    all.erase((km.drive.path / "KELVOR/DENY.LOG").string());
    all.erase((km.drive.path / "KELVOR/DENY.CNT").string());
    return all;
  }
  std::string denyLog() const {
    return fs::exists(km.drive.path / "KELVOR/DENY.LOG") ? km.drive.read("KELVOR/DENY.LOG") : "";
  }
  test::KeyScriptMachine km;
  Machine& m = km.m;
  std::vector<KeyCode> keys;
  size_t next = 0;
  std::vector<std::string> screens;
  std::vector<int> sampleAttrs;  // the cell of item 4's colour sample, at each wait
};

TEST_F(FullScreen, RefusesWithoutTheMasterPassword) {
  struct Case {
    const char* tail;
    const char* typed;
  };
  for (const Case& c : {Case{"GUEST", "guest\r"}, Case{"", "\r"}, Case{"STAFF", "\x1b"}}) {
    SCOPED_TRACE(c.typed);
    keys.clear();
    next = 0;
    screens.clear();
    std::map<std::string, std::string> before = filesButRefusals();
    type(c.typed);
    type(" ");  // the key that closes the message
    EXPECT_EQ(run(c.tail), 1);
    EXPECT_EQ(next, keys.size());
    EXPECT_TRUE(anyScreenShows("Only the master password opens the administration"));
    EXPECT_FALSE(anyScreenShows("Configuration"));
    EXPECT_EQ(filesButRefusals(), before);
  }
  // What was typed, as stars; nothing for Esc.
  EXPECT_EQ(denyLog(),
            "*****   10:00:00  03-15-2027"
            "        10:00:02  03-15-2027"
            "        10:00:04  03-15-2027");
}

TEST_F(FullScreen, TheMasterPasswordTypedOrHandedOverOpensIt) {
  type("kelvor\r");
  press({key::Esc});
  EXPECT_EQ(run("GUEST"), 0);
  EXPECT_TRUE(anyScreenShows("Logs and totals"));
  keys.clear();
  next = 0;
  press({key::Esc});
  EXPECT_EQ(run("kelvor"), 0);  // letter case ignored, as the shell compares it
}

// Each start that does not open is a refusal of the caller's, paused; the
// password handed over counts too, whatever is typed after it. After three
// in a row the program asks nothing for 30 s, and refuses even the master
// password handed over; a start that opens gives the count back.
TEST_F(FullScreen, ThreeRefusedStartsCloseItForThirtySeconds) {
  Guesser g;
  g.uid = 1000;
  auto start = [&](std::string_view tail, std::string_view typed) {
    keys.clear();
    next = 0;
    screens.clear();
    type(typed);
    return admin::runFullScreen(m, tail, false, g);
  };
  const Micros t0 = km.backend.clock;
  EXPECT_EQ(start("GUESS1", "guess2\r "), 1);
  EXPECT_EQ(km.backend.clock - t0, kRefusalPause);
  EXPECT_EQ(start("GUESS3", "\x1b "), 1);
  EXPECT_EQ(start("", "guess4\r "), 1);
  EXPECT_EQ(start("KELVOR", " "), 1);
  EXPECT_TRUE(anyScreenShows("Too many wrong master passwords: try again in 28 seconds"));
  EXPECT_FALSE(anyScreenShows("Enter the master password"));
  EXPECT_EQ(denyLog().size(), 3u * kDenyRecordLength);

  g.uid = 1001;  // another user's count is their own
  EXPECT_EQ(start("", "guess5\r "), 1);
  EXPECT_EQ(start("KELVOR", "\x1b"), 0);
  g.uid = 1000;
  km.backend.clock = t0 + 4 * kSecond + 30 * kSecond;
  EXPECT_EQ(start("GUESS6", "kelvor\r\x1b"), 0);
  EXPECT_EQ(start("GUESS7", "\x1b "), 1);
  EXPECT_EQ(start("GUESS8", "\x1b "), 1);
  EXPECT_EQ(start("KELVOR", "\x1b"), 0);  // the third in a row since the last that opened
}

// Started by hand set-group-ID, an installation without a master password
// stays closed: an empty tail would otherwise open it to anybody. Kelvor's
// own start (same tail) opens it when no set-group-ID run is involved.
TEST_F(FullScreen, WithoutAMasterPasswordASetGroupIdRunStaysClosed) {
  Config c = config();
  c.masterPassword = "";
  c.securityMode = 0;
  admin::saveConfig(m, c);
  std::map<std::string, std::string> before = files();
  type(" ");
  EXPECT_EQ(admin::runFullScreen(m, "", true), 1);
  EXPECT_TRUE(anyScreenShows("No master password is set"));
  EXPECT_FALSE(anyScreenShows("Logs and totals"));
  EXPECT_EQ(files(), before);
  keys.clear();
  next = 0;
  press({key::Esc});
  EXPECT_EQ(admin::runFullScreen(m, "", false), 0);
  EXPECT_TRUE(anyScreenShows("Logs and totals"));
}

TEST_F(FullScreen, AColourChangedIsSavedAndShownInItsColours) {
  type("c");
  press({key::Down, key::Down, key::Down, key::Enter, key::CtrlHome});
  type("12\r");
  press({key::Esc, key::Esc});
  ASSERT_EQ(run("KELVOR"), 0);
  EXPECT_EQ(config().mainForeground, 12);
  // Item 4's sample shows the main colours before and after the change.
  std::vector<int> shown;
  for (size_t i = 0; i < screens.size(); ++i)
    if (screens[i].find("Administration - Configuration") != std::string::npos &&
        screens[i].find("Sample text") != std::string::npos)
      shown.push_back(sampleAttrs[i]);
  ASSERT_GE(shown.size(), 2u);
  EXPECT_EQ(shown.front(), textAttribute(15, 1));
  EXPECT_EQ(shown.back(), textAttribute(12, 1));
}

TEST_F(FullScreen, TheMasterPasswordIsChangedTwiceTyped) {
  type("c");
  for (int i = 0; i < 13; ++i) press({key::Down});
  press({key::Enter});
  type("new1\rnew1\r");
  // A second try that differs changes nothing; the bar has stayed on the item.
  press({key::Enter});
  type("abc\rabd\r ");
  press({key::Esc, key::Esc});
  ASSERT_EQ(run("KELVOR"), 0);
  EXPECT_EQ(config().masterPassword, "NEW1");
  EXPECT_TRUE(anyScreenShows("The two passwords differ"));
}

// A refused value comes back in the field as typed, and the bar stays on its item.
TEST_F(FullScreen, ARefusedItemKeepsWhatWasTyped) {
  type("c");
  press({key::Down, key::Enter, 21});   // Ctrl-U clears the field
  type("12\r ");                        // past the range 0-9
  press({key::Backspace, key::Enter});  // "1"
  press({key::Esc, key::Esc});
  ASSERT_EQ(run("KELVOR"), 0);
  EXPECT_TRUE(anyScreenShows("must be a number from 0 to 9"));
  EXPECT_EQ(config().dosShellLevel, 1);
  screens.clear();
  keys.clear();
  next = 0;
  type("c");
  press({key::Down, key::Enter, key::Backspace});
  type("3\r");
  press({key::Enter, 21});  // the bar is on item 2 still
  type("4\r");
  press({key::Esc, key::Esc});
  ASSERT_EQ(run("KELVOR"), 0);
  EXPECT_EQ(config().dosShellLevel, 4);
}

// The entry editor's questions show the entry's answers, and Enter keeps them.
TEST_F(FullScreen, AnEditedEntryKeepsItsAnswers) {
  type("m");
  press({key::Down, key::Enter});
  type("e\r\r\r\r\r");
  press({key::Enter, key::Enter});
  press({key::Esc, key::Esc});
  Kelvor before(m);
  std::optional<CatalogueEntry> was = lookUpEntry(before, "2");
  ASSERT_TRUE(was);
  ASSERT_EQ(run("KELVOR"), 0);
  Kelvor k(m);
  EXPECT_EQ(lookUpEntry(k, "2"), was);
  EXPECT_TRUE(anyScreenShows(", Enter keeps "));
}

TEST_F(FullScreen, AUserAddedLogsIn) {
  type("u");
  press({key::End, key::Enter});
  type("Dora\r6\rdorapw\rdorapw\r");
  press({key::Esc, key::Esc});
  ASSERT_EQ(run("KELVOR"), 0);
  std::optional<UserMatch> dora = findUser(m, "DORAPW");
  ASSERT_TRUE(dora);
  EXPECT_EQ(dora->name, "Dora");
  EXPECT_EQ(dora->level, "6");
}

TEST_F(FullScreen, AUserWithATakenPasswordIsRefused) {
  std::map<std::string, std::string> before = filesButRefusals();
  type("u");
  press({key::End, key::Enter});
  type("Dora\r6\rguest\rguest\r ");
  press({key::Esc, key::Esc, key::Esc});
  ASSERT_EQ(run("KELVOR"), 0);
  EXPECT_TRUE(anyScreenShows("another user has this password"));
  EXPECT_EQ(filesButRefusals(), before);
}

// After the refusal the name and level typed are offered again: Enter keeps them.
TEST_F(FullScreen, ARefusedUserKeepsWhatWasTyped) {
  type("u");
  press({key::End, key::Enter});
  type("Dora\r6\rguest\rguest\r ");
  type("\r\rdorapw\rdorapw\r");
  press({key::Esc, key::Esc});
  ASSERT_EQ(run("KELVOR"), 0);
  std::optional<UserMatch> dora = findUser(m, "DORAPW");
  ASSERT_TRUE(dora);
  EXPECT_EQ(dora->name, "Dora");
  EXPECT_EQ(dora->level, "6");
}

TEST_F(FullScreen, MenuEntriesAddedMovedAndRemoved) {
  type("m");
  // Item 5 is empty: a sub-menu "Games" there.
  press({key::Down, key::Down, key::Down, key::Down, key::Enter});
  type("sGames\r\r");
  // The bar stays on entry 5. Entry 2 moves to key 9; entry 1 is removed.
  press({key::Up, key::Up, key::Up, key::Enter});
  type("m9\r");
  press({key::Up, key::Enter});
  type("ry");
  press({key::Esc, key::Esc});
  ASSERT_EQ(run("KELVOR"), 0);
  Kelvor k(m);
  ASSERT_TRUE(lookUpEntry(k, "5"));
  EXPECT_EQ(lookUpEntry(k, "5")->directory, "NEXT");
  EXPECT_EQ(trimRight(lookUpEntry(k, "5")->title), "Games");
  EXPECT_FALSE(lookUpEntry(k, "2"));
  ASSERT_TRUE(lookUpEntry(k, "9"));
  EXPECT_EQ(lookUpEntry(k, "9")->programFile, "PAGER.BAT");
  EXPECT_FALSE(lookUpEntry(k, "1"));
}

TEST_F(FullScreen, TotalsOfAMonth) {
  km.drive.write("KELVOR/UNHU.LOG", field("EVE", 25) + "09:3111:45 2.2 03-01-2027" + field("EVE", 25) +
                                        "12:0012:30 .5  03-02-2027" + field("BOB", 25) + "09:0010:00 1   02-27-2027");
  type("l\r");
  for (int i = 0; i < 5; ++i) press({key::Down});
  press({key::Enter, key::Esc, key::Esc, key::Esc, key::Esc});
  ASSERT_EQ(run("KELVOR"), 0);
  EXPECT_TRUE(anyScreenShows("Logs, 03-2027"));
  EXPECT_TRUE(anyScreenShows("  EVE                       2.7     2"));
  EXPECT_FALSE(anyScreenShows("BOB"));
}

}  // namespace
}  // namespace kelvor
