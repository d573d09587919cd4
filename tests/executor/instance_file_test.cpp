#include "executor/instance_file.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace kelvor {
namespace {

TEST(InstanceFile, SlotNamesKeepTheDirectoryTheExtensionAndEightCharacters) {
  struct Case {
    const char* name;
    int slot;
    const char* want;
  };
  const Case cases[] = {
      {"C:\\KELVOR\\KELVOR.SHL", 0, "C:\\KELVOR\\KELVOR.SHL"},
      {"C:\\KELVOR\\KELVOR.TMP", 1, "C:\\KELVOR\\KELVOR1.TMP"},
      {"C:\\KELVOR\\KELVOR.TMP", 99, "C:\\KELVOR\\KELVOR99.TMP"},
      {"C:\\KELVOR\\SWAPFILE.SHL", 7, "C:\\KELVOR\\SWAPFIL7.SHL"},
      {"C:\\KELVOR\\SWAPFILE.SHL", 42, "C:\\KELVOR\\SWAPFI42.SHL"},
      {"C:K.SHL", 3, "C:K3.SHL"},
      {"C:\\NOEXT", 2, "C:\\NOEXT2"},
      {"C:\\A.B\\SWAP", 5, "C:\\A.B\\SWAP5"},
  };
  for (const Case& c : cases) EXPECT_EQ(slotName(c.name, c.slot), c.want) << c.name << " " << c.slot;
}

struct Held : ::testing::Test {
  Held() { sm.drive.write("KELVOR/README", ""); }
  bool exists(const std::string& rel) const { return std::filesystem::exists(sm.drive.path / rel); }
  test::SimMachine sm;
};

TEST_F(Held, EachHolderHasItsOwnFileAndNoneIsLeftOverWhileHeld) {
  HeldFile a, b, c;
  ASSERT_EQ(holdWrittenFile(sm.m, "C:\\KELVOR\\KELVOR.TMP", "A\r\n", a), 0);
  ASSERT_EQ(holdWrittenFile(sm.m, "C:\\KELVOR\\KELVOR.TMP", "B\r\n", b), 0);
  ASSERT_EQ(holdEmptyFile(sm.m, "C:\\KELVOR\\KELVOR.TMP", c), 0);
  EXPECT_EQ(a.dosName, "C:\\KELVOR\\KELVOR.TMP");
  EXPECT_EQ(b.dosName, "C:\\KELVOR\\KELVOR1.TMP");
  EXPECT_EQ(c.dosName, "C:\\KELVOR\\KELVOR2.TMP");
  EXPECT_EQ(sm.drive.read("KELVOR/KELVOR.TMP"), "A\r\n");
  EXPECT_EQ(sm.drive.read("KELVOR/KELVOR1.TMP"), "B\r\n");
  EXPECT_TRUE(leftOverFiles(sm.m, "C:\\KELVOR\\KELVOR.TMP").empty());

  // The first holder is gone without deleting its file: that one is left over,
  // and its slot is not given again until it has been dealt with.
  releaseFile(sm.m, a, false);
  std::vector<HeldFile> left = leftOverFiles(sm.m, "C:\\KELVOR\\KELVOR.TMP");
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].dosName, "C:\\KELVOR\\KELVOR.TMP");
  HeldFile d;
  ASSERT_EQ(holdWrittenFile(sm.m, "C:\\KELVOR\\KELVOR.TMP", "D\r\n", d), 0);
  EXPECT_EQ(d.dosName, "C:\\KELVOR\\KELVOR3.TMP");
  EXPECT_EQ(sm.drive.read("KELVOR/KELVOR.TMP"), "A\r\n");
  releaseFile(sm.m, left[0], true);
  EXPECT_FALSE(exists("KELVOR/KELVOR.TMP"));

  // An empty file takes over a left-over one of its names, emptied.
  releaseFile(sm.m, b, false);
  HeldFile e;
  ASSERT_EQ(holdEmptyFile(sm.m, "C:\\KELVOR\\KELVOR.TMP", e), 0);
  EXPECT_EQ(e.dosName, "C:\\KELVOR\\KELVOR.TMP");
  HeldFile f;
  ASSERT_EQ(holdEmptyFile(sm.m, "C:\\KELVOR\\KELVOR.TMP", f), 0);
  EXPECT_EQ(f.dosName, "C:\\KELVOR\\KELVOR1.TMP");
  EXPECT_EQ(sm.drive.read("KELVOR/KELVOR1.TMP"), "");
  // Only the files themselves were ever made: no names of the writing are left.
  size_t files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(sm.drive.path / "KELVOR")) ++files;
  EXPECT_EQ(files, 5u);  // README, KELVOR.TMP, KELVOR1.TMP, KELVOR2.TMP, KELVOR3.TMP
}

TEST_F(Held, AMissingDirectoryIsItsDosError) {
  HeldFile h;
  EXPECT_EQ(holdWrittenFile(sm.m, "C:\\NODIR\\KELVOR.TMP", "x", h), 3);
  EXPECT_EQ(holdEmptyFile(sm.m, "C:\\NODIR\\KELVOR.TMP", h), 3);
  EXPECT_TRUE(h.dosName.empty());
  EXPECT_TRUE(leftOverFiles(sm.m, "C:\\NODIR\\KELVOR.TMP").empty());
}

}  // namespace
}  // namespace kelvor
