/*
 * Pins down the exact text of the system information lines and the rule that decides whether a
 * mail record belongs to a user. Most tests take a common set of facts, change the fields under
 * test, pass them to systemInfoLines and look up the resulting text by row number. Megabyte
 * formatting and mail matching are called directly. Expectations are literal strings, blanks
 * included, so a change of spacing or wording fails here.
 */
#include <gtest/gtest.h>

#include <string>

#include "tools/mail.h"
#include "tools/system_info_text.h"

namespace kelvor {
namespace {

// Gives the text of the first line on that row, or "(none)" when the row is absent, so a table can
// expect a missing row like any other text. Returning a copy lets callers pass a temporary vector.
std::string lineAt(const std::vector<InfoLine>& lines, int row) {
  for (const InfoLine& l : lines)
    if (l.row == row) return l.text;
  return "(none)";
}

// The free space must stay above 1 byte here, or the two disk capacity rows disappear from the
// result.
InfoFacts plainFacts() {
  InfoFacts f;
  f.machine.osMajor = 5;
  f.machine.freeBytes = 21'300'000;
  f.machine.totalBytes = 40'000'000;
  return f;
}

TEST(MegabyteText, CutsToOneDecimalInTheShortestForm) {
  struct Case {
    int64_t bytes;
    const char* text;
  };
  // A megabyte is 1,000,000 bytes and further digits are dropped, not rounded: 2,550,000 gives
  // 2.5. A zero before the point and a zero decimal are left out, and a minus sign takes the place
  // of the leading blank.
  const Case cases[] = {
      {2'549'999, " 2.5 "},
      {2'550'000, " 2.5 "},
      {2'600'000, " 2.6 "},
      {150'000, " .1 "},
      {50'000, " 0 "},
      {0, " 0 "},
      {40'000'000, " 40 "},
      {99'999, " 0 "},
      {100'000, " .1 "},
      {1'000'000, " 1 "},
      {500'107'862'016, " 500107.8 "},  // a 500 GB disk in full
      {-2'600'000, "-2.6 "},
  };
  for (const Case& c : cases) EXPECT_EQ(megabyteText(c.bytes), c.text) << c.bytes;
}

TEST(EmsLines, CountOnePageMoreAndReadAWrappedTotalAsNone) {
  struct Case {
    bool present;
    int total, free;
    const char* row14;
    const char* row15;
  };
  // Both figures count one page of 16 k too many: (128 + 1) * 16 = 2064 in total, and (128 - 100 +
  // 1) * 16 = 464 in use. At 4095 pages the total is 65536, which wraps to 0 in 16 bits and also
  // reads as none.
  const Case cases[] = {
      {true, 128, 100, "4) Total expanded memory is 2064 k", "   Total EMS in use is 464 k"},
      {true, 128, 128, "4) Total expanded memory is 2064 k", "   Total EMS in use is 16 k"},
      {true, 2046, 0, "4) Total expanded memory is 32752 k", "   Total EMS in use is 32752 k"},
      // 2048 pages of 16 k no longer fit the driver's signed 16-bit count.
      {true, 2047, 0, "4) Expanded memory is not in use or", "   is not supported."},
      {true, 4095, 0, "4) Expanded memory is not in use or", "   is not supported."},
      {false, 0, 0, "4) Expanded memory is not in use or", "   is not supported."},
  };
  for (const Case& c : cases) {
    InfoFacts f = plainFacts();
    f.emsPresent = c.present;
    f.emsTotalPages = c.total;
    f.emsFreePages = c.free;
    std::vector<InfoLine> lines = systemInfoLines(f);
    EXPECT_EQ(lineAt(lines, 14), c.row14) << c.total;
    EXPECT_EQ(lineAt(lines, 15), c.row15) << c.total;
  }
}

TEST(VersionLine, MinorVersionWithoutLeadingZeros) {
  struct Case {
    int major, minor;
    const char* text;
  };
  // The minor number prints as a plain integer, so 5 gives 3.5, while 30 keeps its final zero.
  const Case cases[] = {{5, 0, "1) DOS version is 5.0"},
                        {3, 30, "1) DOS version is 3.30"},
                        {3, 10, "1) DOS version is 3.10"},
                        {3, 5, "1) DOS version is 3.5"},
                        {6, 12, "1) DOS version is 6.12"}};
  for (const Case& c : cases) {
    InfoFacts f = plainFacts();
    f.machine.osMajor = c.major;
    f.machine.osMinor = c.minor;
    EXPECT_EQ(lineAt(systemInfoLines(f), 8), c.text);
  }
}

TEST(DiskLines, LeftOutForAFullDiskAndShownInFullForALargeOne) {
  struct Case {
    int64_t free, total;
    const char* row19;
    const char* row20;
  };
  // The rows appear from 2 free bytes upwards; 1, 0 and the unknown -1 drop both. Free space is
  // not checked against the total, as the second case shows.
  const Case cases[] = {
      {2'549'999, 40'000'000, "   with 2.5 Meg free and", "   40 meg total capacity."},
      {150'000, 50'000, "   with .1 Meg free and", "   0 meg total capacity."},
      {2, 40'000'000, "   with 0 Meg free and", "   40 meg total capacity."},
      {1, 40'000'000, "(none)", "(none)"},
      {0, 40'000'000, "(none)", "(none)"},
      {-1, -1, "(none)", "(none)"},  // unknown
      // Far past what 16-bit cluster counts could hold: never wrapped.
      {321'987'654'321, 500'107'862'016, "   with 321987.6 Meg free and", "   500107.8 meg total capacity."},
  };
  for (const Case& c : cases) {
    InfoFacts f = plainFacts();
    f.machine.freeBytes = c.free;
    f.machine.totalBytes = c.total;
    std::vector<InfoLine> lines = systemInfoLines(f);
    EXPECT_EQ(lineAt(lines, 19), c.row19) << c.free;
    EXPECT_EQ(lineAt(lines, 20), c.row20) << c.free;
  }
}

TEST(OtherLines, WordingOfEveryFact) {
  InfoFacts f = plainFacts();
  f.drive = 'D';
  f.machine.parallelPorts = 0;
  f.machine.serialPorts = 12;
  f.machine.gamePorts = 1;
  f.machine.memoryKb = 16'318'592;  // 16 GB in full
  f.machine.coprocessor = false;
  f.machine.colour = false;
  f.machine.diskLabel = "backup disk 2024";
  std::vector<InfoLine> lines = systemInfoLines(f);
  EXPECT_EQ(lineAt(lines, 6), "Kelvor - System Information ");
  EXPECT_EQ(lineAt(lines, 10), "    0 parallel.");
  EXPECT_EQ(lineAt(lines, 11), "    12 serial.");
  EXPECT_EQ(lineAt(lines, 12), "    1 game.");
  EXPECT_EQ(lineAt(lines, 13), "3) RAM size is 16318592 k");
  EXPECT_EQ(lineAt(lines, 16), "5) Math coprocessor is not present.");
  EXPECT_EQ(lineAt(lines, 17), "6) Monitor is Mono MDA.");
  EXPECT_EQ(lineAt(lines, 18), "7) The current drive is D:\\>");
  EXPECT_EQ(lineAt(lines, 21), "8) The disk label is BACKUP DISK");  // 11 characters, as a volume label
  // The last column a text occupies is its start plus its length minus one, so 35 characters may
  // start no later than column 23.
  for (const InfoLine& l : lines) EXPECT_LE(l.col + static_cast<int>(l.text.size()) - 1, 57) << l.text;
  // A label made up only of blanks counts as no label.
  f.machine.diskLabel = "           ";
  EXPECT_EQ(lineAt(systemInfoLines(f), 21), "8) No disk label has been selected.");
}

TEST(MailForUser, NameComparedForItsOwnLengthWithLetterCase) {
  struct Case {
    const char* recipient;
    const char* user;
    bool mail;
  };
  // Only as many characters as the user's name has are compared, so SMITH also gets mail for
  // SMITHSON. The reverse fails because the record holds blanks where SON is expected. "All Users"
  // reaches anyone, but only in that exact spelling.
  const Case cases[] = {
      {"SMITHSON", "SMITH", true},   {"SMITHSON", "smith", false},   {"SMITH", "SMITHSON", false},
      {"All Users", "anyone", true}, {"ALL USERS", "anyone", false}, {"Mary Jones", "Mary Jones", true},
      {"Mary Jones", "Mary", true},  {"JONES", "SMITH", false},
  };
  for (const Case& c : cases) {
    // Pads the recipient with blanks to the full record length; a recipient longer than that would
    // make the unsigned subtraction wrap.
    std::string record =
        std::string(c.recipient) + std::string(kMailRecordLength - std::string(c.recipient).size(), ' ');
    EXPECT_EQ(mailForUser(record, c.user), c.mail) << c.recipient << " / " << c.user;
  }
}

}  // namespace
}  // namespace kelvor
