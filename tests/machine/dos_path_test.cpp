#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "machine/dos_path.h"

namespace kelvor {
namespace {

TEST(DosPath, SplitsDriveAndNames) {
  struct Case {
    const char* path;
    char drive;
    bool absolute;
    std::vector<std::string_view> names;
  };
  const Case cases[] = {
      {"c:\\KELVOR\\USER.LOG", 'C', true, {"KELVOR", "USER.LOG"}},
      {"D:SUB/FILE", 'D', false, {"SUB", "FILE"}},   // relative to D's current directory
      {"/A//.\\B\\", 'E', true, {"A", "B"}},         // no drive named: the fallback
      {"..\\..\\X", 'E', false, {"..", "..", "X"}},  // `..` is the caller's
      {"1:\\X", '1', true, {"X"}},                   // a drive that is no letter, for the caller to refuse
      {"", 'E', false, {}},
      {"Q:", 'Q', false, {}},
  };
  for (const Case& k : cases) {
    DosPath p = splitDosPath(k.path, 'E');
    EXPECT_EQ(p.drive, k.drive) << k.path;
    EXPECT_EQ(p.absolute, k.absolute) << k.path;
    EXPECT_EQ(p.names, k.names) << k.path;
  }
  EXPECT_EQ(splitDosPath("C:\\AB", 'C').rest, "\\AB");
  EXPECT_EQ(dosPathNames("A:B\\C"), (std::vector<std::string_view>{"A:B", "C"}));  // a current directory names no drive
}

}  // namespace
}  // namespace kelvor
