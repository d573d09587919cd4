// Every file the administration program writes, read back by Kelvor's own
// readers: the configuration, the user file and the catalogue.
#include <gtest/gtest.h>

#include "companions/admin/edits.h"
#include "companions/admin/init.h"
#include "companions/admin/store.h"
#include "menu/catalogue.h"
#include "menu/catalogue_writer.h"
#include "session/config.h"
#include "session/config_writer.h"
#include "session/dates_file.h"
#include "session/password.h"
#include "session/user_file.h"
#include "session/user_records.h"
#include "support/test_support.h"
#include "system/files.h"

namespace kelvor {
namespace {

// Fixture for the opposite direction: the admin program's edits and Kelvor's writers fill the
// drive, and Kelvor's readers take it in. The reference m is bound to sim.m, so sim must stay
// declared first.
struct RoundTrip : ::testing::Test {
  RoundTrip() { sim.drive.write("KELVOR/DATES.LOG", "01-02-2027\r\n01-03-2027\r\n"); }
  // Builds a new Kelvor for each call, so that what comes back was read from the drive and is not
  // left over from an earlier configuration.
  Config readBack() {
    Kelvor k(sim.m);
    readConfig(k);
    return k.config;
  }
  test::SimMachine sim;
  Machine& m = sim.m;
};

// Sets values that are awkward to store: a negative number, leading blanks with a comma, quotes
// without a comma, a lower-case "y" that must not be changed to a capital, and an empty text.
Config everyItemSet() {
  Config c;
  c.securityMode = 3;
  c.dosShellLevel = -4;
  c.reservedText1 = "  leading blanks, a comma";
  int16_t v = 1;
  // The ten colours get 1 to 10 in this order, so two that change places on the way through the
  // file are noticed.
  for (int16_t* n :
       {&c.mainForeground, &c.mainBackground, &c.boxForeground, &c.boxBackground, &c.titleForeground,
        &c.titleBackground, &c.highlightForeground, &c.highlightBackground, &c.helpForeground, &c.helpBackground})
    *n = v++;
  c.masterPassword = "SECRET%1";
  c.eventCommand = "C:\\BACKUP.BAT \"quoted\" words";
  c.eventFrequency = "Weekly";
  c.purgeSwitch = "Y";
  c.logUnhp = "N";
  c.logPnh = "Y";
  c.logPnhu = "y";
  c.mailEnabled = "Y";
  c.organisationTitle = "Title, with a comma";
  c.reservedText2 = "";
  return c;
}

// Compares the 23 stored items one by one. The last event and purge dates are also members of
// Config but are left out, since everyItemSet gives them no value and they are no part of what is
// being compared.
void expectSameItems(const Config& a, const Config& b) {
  EXPECT_EQ(a.securityMode, b.securityMode);
  EXPECT_EQ(a.dosShellLevel, b.dosShellLevel);
  EXPECT_EQ(a.reservedText1, b.reservedText1);
  EXPECT_EQ(a.mainForeground, b.mainForeground);
  EXPECT_EQ(a.mainBackground, b.mainBackground);
  EXPECT_EQ(a.boxForeground, b.boxForeground);
  EXPECT_EQ(a.boxBackground, b.boxBackground);
  EXPECT_EQ(a.titleForeground, b.titleForeground);
  EXPECT_EQ(a.titleBackground, b.titleBackground);
  EXPECT_EQ(a.highlightForeground, b.highlightForeground);
  EXPECT_EQ(a.highlightBackground, b.highlightBackground);
  EXPECT_EQ(a.helpForeground, b.helpForeground);
  EXPECT_EQ(a.helpBackground, b.helpBackground);
  EXPECT_EQ(a.masterPassword, b.masterPassword);
  EXPECT_EQ(a.eventCommand, b.eventCommand);
  EXPECT_EQ(a.eventFrequency, b.eventFrequency);
  EXPECT_EQ(a.purgeSwitch, b.purgeSwitch);
  EXPECT_EQ(a.logUnhp, b.logUnhp);
  EXPECT_EQ(a.logPnh, b.logPnh);
  EXPECT_EQ(a.logPnhu, b.logPnhu);
  EXPECT_EQ(a.mailEnabled, b.mailEnabled);
  EXPECT_EQ(a.organisationTitle, b.organisationTitle);
  EXPECT_EQ(a.reservedText2, b.reservedText2);
}

TEST_F(RoundTrip, AllTwentyThreeItemsAtEveryStep) {
  // Step 7 scrambles "%" at position 1 into a comma; steps 1 and 31 are the ends of the range.
  for (const char* step : {"1", "7", "31"}) {
    SCOPED_TRACE(step);
    // Set before the check, the write and the read, because a password scrambled under one step
    // does not come back under another.
    m.env["KELVOR_PASSWORD_STEP"] = step;
    Config c = everyItemSet();
    // Scrambling adds position times step to each character. At step 31 the "R" of "%1SECRET"
    // would become 82 + 6 * 31 = 268, too large for a byte, so a shorter password is used: "AB"
    // gives 96 and 128.
    c.masterPassword = std::string(step) == "31" ? "AB" : "%1SECRET";
    ASSERT_EQ(configProblem(c, passwordStep(m.env)), "");
    writeConfigFile(m, c);
    expectSameItems(readBack(), c);
  }
}

// A text with a comma or a leading blank has to be stored in quotes, and then a quote inside it
// cannot be told from the closing one. A line end would split the item in two.
TEST_F(RoundTrip, TextsThatNoFormCanHoldAreRefusedBeforeWriting) {
  struct Case {
    const char* what;
    std::string text;
  };
  const Case cases[] = {{"a quote and a comma", "say \"hi\", then"},
                        {"a quote and a leading blank", " \"x"},
                        {"a line end", "two\r\nlines"},
                        {"longer than an item", std::string(256, 'x')}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Config c = everyItemSet();
    c.organisationTitle = k.text;
    EXPECT_NE(configProblem(c, 7), "");
  }
  Config c = everyItemSet();
  c.masterPassword = "~~~~~~~~";  // 126 + 8 * 31 does not fit in a byte
  EXPECT_NE(configProblem(c, 31), "");
  // The same password is accepted at step 7, where the last character becomes 126 + 8 * 7 = 182.
  EXPECT_EQ(configProblem(c, 7), "");
}

TEST_F(RoundTrip, UsersOfEveryLevelAreFoundByTheLogin) {
  std::vector<UserRecord> users;
  for (char level = '0'; level <= '9'; ++level)
    users.push_back({std::string("PW") + level + "X Y", level, std::string("User of level ") + level});
  // The longest password and name used here, eight and 25 characters, to show that full fields do
  // not run into each other.
  users.push_back({"12345678", '4', std::string(25, 'N')});
  writeUserFile(m, users);
  // Records have a fixed length of 44 bytes, so the eleven users take 484.
  EXPECT_EQ(sim.drive.read("KELVOR/USER.LOG").size(), users.size() * 44);
  EXPECT_EQ(userRecordCount(m), static_cast<int64_t>(users.size()));
  for (const UserRecord& u : users) {
    SCOPED_TRACE(u.name);
    // Typed in lower case, as the login must find a password whatever its case. The cast to
    // unsigned char is needed because std::tolower is undefined for negative values.
    std::string typed = u.password;
    for (char& ch : typed) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    std::optional<UserMatch> found = findUser(m, typed);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->name, u.name);
    EXPECT_EQ(found->level, std::string(1, u.level));
  }
  EXPECT_EQ(readUserFile(m), users);
  // "PW0X" is only the beginning of the stored "PW0X Y"; a partial password must not match.
  EXPECT_FALSE(findUser(m, "PW0X"));
}

TEST_F(RoundTrip, AFullFourLevelMenuIsReadByTheMenuLookup) {
  Catalogue c;
  // Chains down to the keys at the record files' edges, and nine entries on the fourth level.
  for (int leaf : {3333, 3334, 6666, 6667, 9999, 1111, 1112, 1113, 1114, 1115, 1116, 1117, 1118, 1119}) {
    // Whole-number division gives the menus above a leaf: 3333 lies under 3, 33 and 333. Leaves
    // that share a parent write the same entry again, so the 14 leaves and 12 menus make 26
    // entries.
    for (int parent : {leaf / 1000, leaf / 100, leaf / 10})
      c[parent] = admin::subMenuEntry("Menu " + std::to_string(parent), static_cast<char>('0' + parent % 10));
    c[leaf] = admin::programEntry("Program " + std::to_string(leaf), "C:\\UTIL\\", "P" + std::to_string(leaf) + ".EXE",
                                  "*S* /x " + std::to_string(leaf), static_cast<char>('0' + leaf % 10), leaf % 2,
                                  leaf % 3 == 0);
  }
  // Run only once the catalogue is complete, since entryProblem is given the whole of it along
  // with the entry.
  for (const auto& [key, e] : c) ASSERT_EQ(admin::entryProblem(c, key, e), "") << key;
  writeCatalogue(m, c);
  Kelvor k(m);
  // Tries each key and not just those written, so a record stored in the wrong place shows up as
  // an entry where none belongs.
  for (int key = 1; key <= 9999; ++key) {
    std::optional<CatalogueEntry> got = lookUpEntry(k, std::to_string(key));
    auto want = c.find(key);
    if (want == c.end()) {
      ASSERT_FALSE(got) << key;
      continue;
    }
    ASSERT_TRUE(got) << key;
    // The reader keeps the padding of the title and the parameters.
    CatalogueEntry padded = want->second;
    padded.title = field(padded.title, 25);
    padded.parameters = field(padded.parameters, 30);
    EXPECT_EQ(*got, padded) << key;
  }
  EXPECT_EQ(readCatalogue(m).size(), c.size());
}

TEST_F(RoundTrip, ADemoInstallationIsWhatKelvorReads) {
  // A machine of its own, because the fixture's drive already holds a DATES.LOG and the
  // installation should have to supply everything itself.
  test::SimMachine fresh;
  admin::initInstallation(fresh.m, "/opt/kelvor/bin", true);
  Kelvor k(fresh.m);
  readConfig(k);
  expectSameItems(k.config, admin::demoConfig());
  for (const UserRecord& u : admin::demoUsers()) {
    std::optional<UserMatch> found = findUser(fresh.m, u.password);
    ASSERT_TRUE(found) << u.name;
    EXPECT_EQ(found->level, std::string(1, u.level));
  }
  Catalogue demo = admin::demoCatalogue();
  for (const auto& [key, e] : demo) {
    EXPECT_EQ(admin::entryProblem(demo, key, e), "") << key;
    std::optional<CatalogueEntry> got = lookUpEntry(k, std::to_string(key));
    ASSERT_TRUE(got) << key;
    EXPECT_EQ(trimRight(got->title), e.title);
  }
  EXPECT_EQ(fresh.drive.read("KELVOR/ADMIN.EXE"), "#!/bin/sh\nexec '/opt/kelvor/bin/kelvor-admin' \"$@\"\n");
  EXPECT_EQ(fresh.drive.read("KELVOR/MAIL.EXE"), "#!/bin/sh\nexec '/opt/kelvor/bin/kelvor-mail' \"$@\"\n");
  EXPECT_EQ(k.config.lastEventDate, k.config.lastPurgeDate);
  // Two empty dates would also be equal, so the length of MM-DD-YYYY is checked as well.
  EXPECT_EQ(k.config.lastEventDate.size(), 10u);
}

// Nothing can be escaped inside single quotes in the shell, so a quote in the path closes the
// string, adds \' and opens it again: it's becomes it'\''s.
TEST(CompanionScript, QuotesTheBinaryPath) {
  EXPECT_EQ(admin::companionScript("/a dir/it's/kelvor-calc"),
            "#!/bin/sh\nexec '/a dir/it'\\''s/kelvor-calc' \"$@\"\n");
}

}  // namespace
}  // namespace kelvor
