#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "session/password.h"
#include "session/user_file.h"
#include "support/test_support.h"
#include "system/files.h"

namespace kelvor {
namespace {

// The search as plainly written: each record unscrambled, its blanks cut,
// put in capitals and compared; the file's last record counted to the
// nearest whole, a short one read on as zeros.
std::optional<UserMatch> plainSearch(const std::string& file, std::string_view typed, int step) {
  std::string data = file;
  size_t count = (data.size() + 22) / 44;
  data.resize(count * 44, '\0');
  for (size_t n = 0; n < count; ++n) {
    std::string_view record(data.data() + n * 44, 44);
    if (upperCase(trimRight(unscramblePassword(record.substr(0, 8), step))) == upperCase(typed))
      return UserMatch{trimRight(record.substr(9, 25)), std::string(record.substr(8, 1))};
  }
  return std::nullopt;
}

std::string record(std::string_view password, char level, std::string_view name, int step = 7) {
  return scramblePassword(field(password, 8), step) + level + field(name, 25) + std::string(10, ' ');
}

std::string repeated(std::string_view r, size_t times) {
  std::string s;
  for (size_t i = 0; i < times; ++i) s += r;
  return s;
}

// Files that the search has to get exactly as before, each searched for
// every password in the list.
TEST(UserSearch, FindsTheSameRecordAsThePlainSearch) {
  // A block of records is read at a time: these files cross several.
  const size_t kMany = 20'000;
  std::string many = repeated(record("OTHER", '1', "Someone"), kMany);
  const std::string last = record("LAST", '9', "Last One");
  struct Case {
    const char* what;
    std::string file;
    int step = 7;
  };
  // Stored below their offsets, as no administration program writes them: they unscramble to code 0.
  std::string raw = std::string(1, '\3') + std::string(7, '\0') + '1' + field("Zeros", 25) + std::string(10, ' ');
  std::string lower = scramblePassword("mixed   ", 7) + '4' + field("Lower Case", 25) + std::string(10, ' ');
  std::string high =
      scramblePassword(std::string("\xE9T\xC9", 3) + "     ", 7) + '2' + field("High", 25) + std::string(10, ' ');
  const Case cases[] = {
      {"empty file", ""},
      {"duplicate passwords",
       record("TWIN", '2', "First") + record("twin", '3', "Second") + record("TWIN", '4', "Third")},
      {"letter case stored", lower + record("MIXED", '5', "Upper Case")},
      {"bytes past ASCII", high},
      {"a short last record", record("A", '1', "One") + last.substr(0, 30)},
      {"a short last record cut in its name", record("A", '1', "One") + last.substr(0, 22)},
      {"a last piece too short to count", record("A", '1', "One") + last.substr(0, 21)},
      {"a record below the offsets", raw + record("A", '1', "One")},
      {"blanks inside", record("A B", '6', "Blank Inside") + record("AB", '7', "No Blank")},
      {"eight keys", record("EIGHTKEY", '8', "Full")},
      {"another step", record("STEP", '3', "Stepped", 13) + record("STEP", '4', "Default"), 13},
      {"many records, last at the end", many + last},
      {"many records, a short last one", many + last.substr(0, 25)},
      {"many records, the match in a later block", many.substr(0, 44 * 6000) + last + many.substr(0, 44 * 10)},
  };
  const std::vector<std::string> typed = {"TWIN",
                                          "twin",
                                          "MIXED",
                                          "mixed",
                                          std::string("\xE9T\xC9", 3),
                                          "\xE9t\xC9",
                                          "A",
                                          "LAST",
                                          "A B",
                                          "AB",
                                          "A B ",
                                          "EIGHTKEY",
                                          "EIGHTKEYS",
                                          "STEP",
                                          "OTHER",
                                          "",
                                          " ",
                                          "NOBODY",
                                          std::string(1, '\0'),
                                          std::string(8, '\0')};
  for (const Case& c : cases) {
    test::SimMachine sm;
    sm.drive.write("KELVOR/USER.LOG", c.file);
    if (c.step != 7) sm.m.env["KELVOR_PASSWORD_STEP"] = std::to_string(c.step);
    for (const std::string& t : typed) {
      std::optional<UserMatch> want = plainSearch(c.file, t, c.step);
      std::optional<UserMatch> got = findUser(sm.m, t);
      ASSERT_EQ(got.has_value(), want.has_value()) << c.what << ", typed \"" << t << "\"";
      if (got) {
        EXPECT_EQ(got->name, want->name) << c.what << ", typed \"" << t << "\"";
        EXPECT_EQ(got->level, want->level) << c.what << ", typed \"" << t << "\"";
      }
    }
  }
}

// Records come in blocks of whole records, in order, and end where the
// count ends: a piece at the end counted as a record reads on as zeros.
TEST(RecordScan, HandsOutTheCountedRecordsInOrder) {
  test::SimMachine sm;
  std::string file;
  for (int i = 0; i < 100'001; ++i) file += std::to_string(1'000'000'000 + i);  // 1,000,010 bytes
  sm.drive.write("KELVOR/X.LOG", file);
  for (Rounding r : {Rounding::Down, Rounding::Nearest}) {
    std::string seen;
    size_t blocks = 0;
    scanRecords(sm.m, "C:\\KELVOR\\X.LOG", 44, r, [&](std::string_view b) {
      EXPECT_EQ(b.size() % 44, 0u);
      seen += b;
      ++blocks;
      return false;
    });
    std::string want = file;
    want.resize(r == Rounding::Down ? 22'727 * 44 : 22'728 * 44, '\0');
    EXPECT_TRUE(seen == want) << "rounding " << static_cast<int>(r) << ": " << seen.size() << " bytes";
    EXPECT_GT(blocks, 1u);
  }
  int blocks = 0;
  scanRecords(sm.m, "C:\\KELVOR\\X.LOG", 44, Rounding::Down, [&](std::string_view) { return ++blocks == 1; });
  EXPECT_EQ(blocks, 1);  // the search stops once it has found
  EXPECT_THROW(scanRecords(sm.m, "C:\\KELVOR\\NONE.LOG", 44, Rounding::Down, [](std::string_view) { return false; }),
               ProgramExit);
}

}  // namespace
}  // namespace kelvor
