#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>

#include "system/files.h"
#include "support/test_support.h"

namespace kelvor {
namespace {

namespace fs = std::filesystem;

// What one file operation came to: its result, or the message it ended the program with.
std::string outcome(const std::function<std::string()>& op) {
  try {
    return op();
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.code, 1);
    return "fatal: " + e.message;
  }
}

enum class Kind { File, Missing, Directory, Pipe, LinkOffDrive };

struct FileReaders : ::testing::Test {
  void place(Kind kind) {
    fs::path p = sm.drive.path / "KELVOR" / "X.LOG";
    std::error_code ec;
    fs::remove_all(p, ec);
    fs::create_directories(p.parent_path());
    if (kind == Kind::File) sm.drive.write("KELVOR/X.LOG", "abcd\r\nef");
    if (kind == Kind::Directory) fs::create_directory(p);
    if (kind == Kind::LinkOffDrive) {
      outside.write("SECRET", "abcd\r\nef");
      fs::create_symlink(outside.path / "SECRET", p);
    }
    if (kind == Kind::Pipe) {
      ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0);
    }
  }
  test::SimMachine sm;
  test::TempDir outside;
};

// Every reader and writer sees what a DOS program sees: a directory or a pipe
// where a file should be cannot be opened, and nothing waits on a pipe. A
// link to a file off the drive is there to be run, never read or written.
TEST_F(FileReaders, ANameThatIsNoFileCannotBeOpened) {
  const char* name = "C:\\KELVOR\\X.LOG";
  Machine& m = sm.m;
  struct Op {
    const char* what;
    std::function<std::string()> run;
  };
  const Op ops[] = {
      {"readWholeFile", [&] { return readWholeFile(m, name); }},
      {"readRecord", [&] { return readRecord(m, name, 2, 2).value_or("none"); }},
      {"readTextLines",
       [&] {
         auto lines = readTextLines(m, name);
         return lines ? std::to_string(lines->size()) + " lines" : "none";
       }},
      {"appendRecord",
       [&] {
         appendRecord(m, name, "zz", Rounding::Down);
         return std::string("appended");
       }},
      {"createIfAbsent",
       [&] {
         createIfAbsent(m, name);
         return std::string("made");
       }},
      {"recordCount", [&] { return std::to_string(recordCount(m, name, 2, Rounding::Down)); }},
  };
  struct Case {
    Kind kind;
    const char* expected[6];  // in the order of ops
  };
  const char* denied = "fatal: Permission denied";
  const Case cases[] = {
      {Kind::File, {"abcd\r\nef", "cd", "2 lines", "appended", "made", "4"}},
      {Kind::Missing, {"fatal: File not found", "none", "none", "appended", "made", "0"}},
      {Kind::Directory, {denied, denied, denied, denied, denied, "0"}},
      {Kind::Pipe, {denied, denied, denied, denied, denied, "0"}},
      {Kind::LinkOffDrive, {denied, denied, denied, denied, denied, "0"}},
  };
  for (const Case& c : cases) {
    for (size_t i = 0; i < std::size(ops); ++i) {
      place(c.kind);
      EXPECT_EQ(outcome(ops[i].run), c.expected[i]) << ops[i].what << " of kind " << static_cast<int>(c.kind);
    }
  }
}

TEST_F(FileReaders, NothingIsWrittenOffTheDrive) {
  place(Kind::LinkOffDrive);
  outcome([&] {
    appendRecord(sm.m, "C:\\KELVOR\\X.LOG", "zz", Rounding::Down);
    replaceTextFile(sm.m, "C:\\KELVOR\\X.LOG", {"zz"});
    return std::string();
  });
  EXPECT_EQ(outside.read("SECRET"), "abcd\r\nef");
}

TEST_F(FileReaders, AFileThatCannotBeReadIsDenied) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  place(Kind::File);
  fs::permissions(sm.drive.path / "KELVOR" / "X.LOG", fs::perms::none);
  EXPECT_EQ(outcome([&] { return readWholeFile(sm.m, "C:\\KELVOR\\X.LOG"); }), "fatal: Permission denied");
}

}  // namespace
}  // namespace kelvor
