/*
 * Checks the way from a catalogue key to its entry. A key picks a byte in the index file, and only
 * if that byte marks it is a fixed-length record read from one of three record files and split
 * into fields. The tests write these files to a simulated drive, then spoil or remove single ones
 * to see which failures mean "no entry" and which end the program. A last test covers who may see
 * an entry.
 */
#include "menu/catalogue.h"

#include <gtest/gtest.h>

#include "support/catalogue_fixture.h"
#include "support/test_support.h"

namespace kelvor {
namespace {

using test::programEntry;

// Gives each test its own simulated machine and drive; k is built on sm.m, so sm has to be
// declared before it.
struct Catalogue : ::testing::Test {
  // The key that dismisses the error box, when one comes.
  int exitCodeOfLookUp(std::string_view key) {
    // The key is queued before the look-up because the error box waits for one inside that call.
    sm.m.pushKey('x');
    try {
      lookUpEntry(k, key);
    } catch (const ProgramExit& e) {
      EXPECT_EQ(e.message, "");
      return e.code;
    }
    // Reached only when the look-up returned normally, so a test expecting the exit code fails.
    return -1;
  }
  test::SimMachine sm;
  Kelvor k{sm.m};
};

TEST(CataloguePlace, KeyRangesChooseFileAndRecord) {
  struct Case {
    int key;
    const char* file;
    int record;
  };
  // Each file holds 3333 records, numbered from 1. Key 3334 is therefore 3334 - 3333 = record 1 of
  // the second file, and 9999 - 6666 = record 3333 of the third.
  const Case cases[] = {{1, "C:\\KELVOR\\MSTRPRG1.LOG", 1},       {5, "C:\\KELVOR\\MSTRPRG1.LOG", 5},
                        {3333, "C:\\KELVOR\\MSTRPRG1.LOG", 3333}, {3334, "C:\\KELVOR\\MSTRPRG2.LOG", 1},
                        {6666, "C:\\KELVOR\\MSTRPRG2.LOG", 3333}, {6667, "C:\\KELVOR\\MSTRPRG3.LOG", 1},
                        {9999, "C:\\KELVOR\\MSTRPRG3.LOG", 3333}};
  for (const Case& c : cases) {
    CataloguePlace p = cataloguePlace(c.key);
    EXPECT_EQ(p.file, c.file) << c.key;
    EXPECT_EQ(p.record, c.record) << c.key;
  }
}

TEST(CatalogueRecord, SplitsTheSevenFieldsTrimmingOnlyDirectoryAndFile) {
  std::string r =
      "Word processor           "     // title, 25
      "C:\\UTIL\\                 "   // directory, 25
      "WP.EXE      "                  // program file, 12
      "  /X                        "  // parameters, 30 with its leading blanks
      "  "
      "5YN";
  // 25 + 25 + 12 + 30 + 1 + 1 + 1 = 95. A miscounted blank in the literal would shift every later
  // field, so the length is checked before splitting.
  ASSERT_EQ(r.size(), 95u);
  CatalogueEntry e = splitCatalogueRecord(r);
  EXPECT_EQ(e.title, "Word processor           ");
  EXPECT_EQ(e.directory, "C:\\UTIL\\");
  EXPECT_EQ(e.programFile, "WP.EXE");
  EXPECT_EQ(e.parameters, "  /X                          ");
  EXPECT_EQ(e.level, "5");
  EXPECT_EQ(e.pauseAfter, "Y");
  EXPECT_EQ(e.askParameters, "N");
}

TEST_F(Catalogue, KeysAtTheFileBoundsReadTheirOwnRecords) {
  const int keys[] = {5, 3333, 3334, 6666, 6667, 9999};
  std::map<int, CatalogueEntry> entries;
  // Neighbours of every key hold other entries, so a record one off shows.
  for (int key : keys)
    for (int n : {key - 1, key, key + 1})
      if (n >= 1 && n <= 9999) entries[n] = programEntry("Key " + std::to_string(n), "C:\\K\\", "P.EXE");
  test::writeCatalogue(sm.drive, entries);
  for (int key : keys) {
    std::optional<CatalogueEntry> e = lookUpEntry(k, std::to_string(key));
    ASSERT_TRUE(e) << key;
    EXPECT_EQ(*e, entries[key]) << key;
  }
}

TEST_F(Catalogue, OnlyACapitalXMarksAnEntry) {
  std::map<int, CatalogueEntry> entries;
  for (int key = 1; key <= 4; ++key) entries[key] = programEntry("Entry", "C:\\E\\", "E.EXE");
  test::writeCatalogue(sm.drive, entries);
  // Written after the catalogue so that all four records exist and the index byte alone decides.
  // The explicit length 4 keeps the closing NUL byte, which a plain literal would lose.
  sm.drive.write("KELVOR/MSTRPRG.NDX", std::string("Xx \0", 4));
  EXPECT_TRUE(lookUpEntry(k, "1"));
  EXPECT_FALSE(lookUpEntry(k, "2"));
  EXPECT_FALSE(lookUpEntry(k, "3"));
  EXPECT_FALSE(lookUpEntry(k, "4"));
}

TEST_F(Catalogue, KeysPastTheEndOfTheirFilesHaveNoEntry) {
  test::writeCatalogue(sm.drive, {{12, programEntry("Twelve", "C:\\T\\", "T.EXE")}});
  EXPECT_FALSE(lookUpEntry(k, "13"));  // index byte past the end
  // Marked, but the record file ends before its record (a part record does not count).
  sm.drive.write("KELVOR/MSTRPRG.NDX", std::string(11, ' ') + "XXX");
  // Eleven blanks put the three marks on keys 12, 13 and 14. The 94 bytes added here are one short
  // of a 95-byte record, so key 13 has no full record and key 14 has nothing at all.
  sm.drive.write("KELVOR/MSTRPRG1.LOG", sm.drive.read("KELVOR/MSTRPRG1.LOG") + std::string(94, ' '));
  EXPECT_TRUE(lookUpEntry(k, "12"));
  EXPECT_FALSE(lookUpEntry(k, "13"));
  EXPECT_FALSE(lookUpEntry(k, "14"));
}

TEST_F(Catalogue, EveryLookUpReadsTheFilesAfresh) {
  test::writeCatalogue(sm.drive, {{1, programEntry("Old", "C:\\A\\", "A.EXE")}});
  // The expected title also goes through programEntry, so both sides are padded alike.
  EXPECT_EQ(lookUpEntry(k, "1")->title, programEntry("Old", "", "").title);
  test::writeCatalogue(sm.drive, {{1, programEntry("New", "C:\\A\\", "A.EXE")}});
  EXPECT_EQ(lookUpEntry(k, "1")->title, programEntry("New", "", "").title);
  // The record is still on the drive; clearing its mark is enough to hide it.
  sm.drive.write("KELVOR/MSTRPRG.NDX", " ");
  EXPECT_FALSE(lookUpEntry(k, "1"));
}

TEST_F(Catalogue, MissingIndexEndsOnTheErrorBox) {
  // No catalogue has been written, so the index itself is missing, which ends the program instead
  // of giving an empty result.
  EXPECT_EQ(exitCodeOfLookUp("1"), kMissingCatalogueExit);
  EXPECT_EQ(k.errorCode, 53);
  EXPECT_EQ(sm.row(11).substr(11, 14), "Kelvor -ERROR-");
  EXPECT_EQ(sm.row(12).substr(11, 15), "The code is 53 ");
  // The box took the queued key, so none is left for later input.
  EXPECT_TRUE(sm.m.keys.empty());
}

TEST_F(Catalogue, MissingRecordFileCountsOnlyForAMarkedKeyInItsRange) {
  test::writeCatalogue(sm.drive,
                       {{1, programEntry("One", "C:\\A\\", "A.EXE")}, {6667, programEntry("Far", "C:\\F\\", "F.EXE")}});
  // The index ends at key 6667, the first key of the removed file. The look-ups that must not
  // touch that file would throw ProgramExit if they did, and so fail the test.
  std::filesystem::remove(sm.drive.path / "KELVOR/MSTRPRG3.LOG");
  EXPECT_TRUE(lookUpEntry(k, "1"));
  EXPECT_FALSE(lookUpEntry(k, "6668"));  // past the index
  EXPECT_FALSE(lookUpEntry(k, "6666"));  // not marked
  EXPECT_EQ(exitCodeOfLookUp("6667"), kMissingCatalogueExit);
  EXPECT_EQ(k.errorCode, 53);
}

TEST(EntryVisible, LevelsCompareAsNumbers) {
  struct Case {
    const char* level;
    const char* user;
    bool visible;
  };
  // An entry shows when the user's number is at least the entry's. An empty user counts as 0, so
  // it fails against "5" but passes against "0" and a blank level.
  const Case cases[] = {{"5", "4", false}, {"5", "5", true}, {"5", "9", true}, {"5", "", false},
                        {" ", "4", true},  {" ", "5", true}, {" ", "9", true}, {" ", "", true},
                        {"0", "", true},   {"9", "9", true}, {"x", "", true}};  // a non-digit counts as 0
  for (const Case& c : cases) {
    CatalogueEntry e;
    e.level = c.level;
    EXPECT_EQ(entryVisible(e, c.user), c.visible) << "level '" << c.level << "' user '" << c.user << "'";
  }
}

}  // namespace
}  // namespace kelvor
