#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>

#include "support/test_support.h"
#include "system/files.h"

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

// Whatever the umask, nothing made is readable or writable by others; in a
// directory of the group mode (set-group-ID) a new file is rw for owner and
// group exactly, so that another user of the group can append to it. A file
// that was there keeps its mode.
TEST(CreatedFiles, NeverForOthersAndGroupWritableInTheGroupMode) {
  struct Case {
    mode_t umask;
    bool groupDir;
    mode_t file, dir;
  } cases[] = {
      {000, false, 0660, 0770}, {022, false, 0640, 0750}, {077, false, 0600, 0700}, {002, false, 0660, 0770},
      {000, true, 0660, 02770}, {022, true, 0660, 02770}, {077, true, 0660, 02770},
  };
  struct Op {
    const char* what;
    std::function<void(Machine&)> run;
  };
  const Op ops[] = {
      {"appendRecord", [](Machine& m) { appendRecord(m, "C:\\KELVOR\\X.LOG", "abcd", Rounding::Down); }},
      {"replaceFile", [](Machine& m) { replaceFile(m, "C:\\KELVOR\\X.LOG", "abcd"); }},
      {"replaceTextFile", [](Machine& m) { replaceTextFile(m, "C:\\KELVOR\\X.LOG", {"ab"}); }},
      {"createIfAbsent", [](Machine& m) { createIfAbsent(m, "C:\\KELVOR\\X.LOG"); }},
  };
  mode_t old = ::umask(0);
  for (const Case& c : cases) {
    for (const Op& op : ops) {
      test::SimMachine sm;
      fs::path home = sm.drive.path / "KELVOR";
      fs::create_directories(home);
      if (c.groupDir) {
        ASSERT_EQ(::chmod(home.c_str(), 02770), 0);
      }
      ::umask(c.umask);
      op.run(sm.m);
      ASSERT_EQ(makeDirectory((home / "SUB").string()), 0);
      ::umask(0);
      struct stat st {};
      ASSERT_EQ(::stat((home / "X.LOG").c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, c.file) << op.what << " umask " << c.umask << " group " << c.groupDir;
      ASSERT_EQ(::stat((home / "SUB").c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, c.dir) << "umask " << c.umask << " group " << c.groupDir;
      // No file is left under another name (the new file of a replacement).
      EXPECT_EQ(std::distance(fs::directory_iterator(home), fs::directory_iterator()), 2) << op.what;

      // A file that was there keeps what its owner gave it.
      ASSERT_EQ(::chmod((home / "X.LOG").c_str(), 0600), 0);
      appendRecord(sm.m, "C:\\KELVOR\\X.LOG", "efgh", Rounding::Down);
      ASSERT_EQ(::stat((home / "X.LOG").c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, 0600u) << op.what;
    }
  }
  ::umask(old);
}

// A file replaced whole is lasting before its name moves: the new file is
// written and fsynced, renamed over the old one, and the directory fsynced
// after, whichever file it is (the configuration, DATES.LOG, a log's purge).
TEST(ReplaceFile, TheNewFileAndItsDirectoryAreSyncedAroundTheRename) {
  test::SimMachine sm;
  sm.drive.write("KELVOR/DATES.LOG", "old\r\n");
  std::vector<std::string> steps;
  fileStepsForTests = [&](const std::string& s) { steps.push_back(s); };
  replaceTextFile(sm.m, "C:\\KELVOR\\dates.log", {"01-01-2024", "02-01-2024"});
  fileStepsForTests = nullptr;
  const std::string tmp = "DATES.LOG.new" + std::to_string(::getpid());
  EXPECT_EQ(steps, (std::vector<std::string>{"write " + tmp, "fsync " + tmp, "rename " + tmp + " DATES.LOG",
                                             "fsync directory"}));
  EXPECT_EQ(sm.drive.read("KELVOR/DATES.LOG"), "01-01-2024\r\n02-01-2024\r\n");
  EXPECT_FALSE(fs::exists(sm.drive.path / "KELVOR" / tmp));
}

// Kelvor's own files in C:\KELVOR are reached through no link at all, and
// C:\KELVOR is never one: a link that stays on the drive is refused there
// as one that leaves it, for reading and for writing.
TEST(KelvorHome, NoLinkLeadsToOrInIt) {
  test::SimMachine sm;
  sm.drive.write("REAL/USER.LOG", "u");
  sm.drive.write("KELVOR/OTHER.LOG", "o");
  fs::create_symlink("../REAL/USER.LOG", sm.drive.path / "KELVOR" / "USER.LOG");
  EXPECT_EQ(outcome([&] { return readWholeFile(sm.m, "C:\\KELVOR\\USER.LOG"); }), "fatal: Permission denied");
  EXPECT_EQ(outcome([&] {
              appendRecord(sm.m, "C:\\KELVOR\\USER.LOG", "x", Rounding::Down);
              return std::string("appended");
            }),
            "fatal: Permission denied");
  EXPECT_EQ(sm.drive.read("REAL/USER.LOG"), "u");
  // Links elsewhere on the drive still count while they stay on it.
  fs::create_symlink("REAL", sm.drive.path / "ALIAS");
  EXPECT_EQ(readWholeFile(sm.m, "C:\\ALIAS\\USER.LOG"), "u");

  fs::rename(sm.drive.path / "KELVOR", sm.drive.path / "HOME");
  fs::create_directory_symlink("HOME", sm.drive.path / "KELVOR");
  EXPECT_EQ(fileLength(sm.m, "C:\\KELVOR\\OTHER.LOG"), -1);
  EXPECT_EQ(outcome([&] { return readWholeFile(sm.m, "C:\\KELVOR\\OTHER.LOG"); }), "fatal: Permission denied");
  EXPECT_EQ(outcome([&] {
              replaceFile(sm.m, "C:\\KELVOR\\OTHER.LOG", "new");
              return std::string("replaced");
            }),
            "fatal: Permission denied");
  EXPECT_EQ(sm.drive.read("HOME/OTHER.LOG"), "o");
}

}  // namespace
}  // namespace kelvor
