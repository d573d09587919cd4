#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include "executor/command_interpreter.h"
#include "support/test_support.h"

namespace kelvor {
namespace {

namespace fs = std::filesystem;

TEST(CommandLineTest, WordsAreSplitOnBlanksAndDoubleQuotes) {
  struct Case {
    const char* line;
    std::vector<std::string> words;
  };
  const Case cases[] = {
      {"", {}},
      {"   ", {}},
      {"TOOL", {"TOOL"}},
      {"  TOOL  /X   /Y  ", {"TOOL", "/X", "/Y"}},
      {"A\tB", {"A", "B"}},
      {"\"a b\" c", {"a b", "c"}},
      {"a\"b c\"d", {"ab cd"}},      // quotes group within a word
      {"a \"\" b", {"a", "", "b"}},  // an empty quoted word stays
      {"\"open to the end", {"open to the end"}},
      {"x;y|z $(id) `id` >f", {"x;y|z", "$(id)", "`id`", ">f"}},  // nothing is special but blanks and quotes
      {"CALC.EXE \x01\x02", {"CALC.EXE", "\x01\x02"}},            // control bytes are characters
  };
  for (const Case& c : cases) EXPECT_EQ(splitCommandLine(c.line), c.words) << c.line;
}

struct FindTest : ::testing::Test {
  void file(const std::string& rel, mode_t mode = 0755) {
    s.drive.write(rel, "#!/bin/sh\n");
    chmod((s.drive.path / rel).c_str(), mode);
  }
  std::string found(std::string_view name, bool search = true) {
    ProgramFile p = findProgram(s.m, name, search);
    if (p.error) return "error " + std::to_string(p.error);
    return fs::relative(p.host, s.drive.path).string();
  }
  test::SimMachine s;
};

TEST_F(FindTest, ExtensionsInDosOrderThenWithoutOne) {
  file("WORK/TOOL");
  file("WORK/TOOL.BAT");
  file("WORK/TOOL.EXE");
  file("WORK/EDIT");
  file("WORK/wp");
  s.drive.write("WORK/DIR.EXE/x", "");
  ASSERT_EQ(changeDir(s.m.drives, "C:\\WORK"), 0);
  EXPECT_EQ(found("TOOL"), "WORK/TOOL");  // as given first
  EXPECT_EQ(found("TOOL.BAT"), "WORK/TOOL.BAT");
  EXPECT_EQ(found("EDIT.COM"), "WORK/EDIT");  // a Linux program has no extension
  EXPECT_EQ(found("WP.EXE"), "WORK/wp");      // letter case ignored
  EXPECT_EQ(found("C:\\WORK\\WP"), "WORK/wp");
  EXPECT_EQ(found("DIR"), "error 2");  // a directory is no program
  EXPECT_EQ(found("README.TXT"), "error 2");
  EXPECT_EQ(found("C:\\NONE\\TOOL"), "error 3");
  fs::remove(s.drive.path / "WORK/TOOL");
  EXPECT_EQ(found("TOOL"), "WORK/TOOL.EXE");  // .COM, .EXE, .BAT in that order
}

TEST_F(FindTest, BareNamesAreLookedForInTheCurrentDirectoryThenTheSearchPath) {
  file("BIN/ONE.EXE");
  file("BIN/TWO.BAT");
  file("UTIL/TWO.COM");
  file("WORK/ONE.EXE");
  s.m.env["PATH"] = "C:\\UTIL; C:\\NONE;;C:\\BIN\\";
  ASSERT_EQ(changeDir(s.m.drives, "C:\\WORK"), 0);
  EXPECT_EQ(found("ONE"), "WORK/ONE.EXE");
  EXPECT_EQ(found("TWO"), "UTIL/TWO.COM");  // the search path in its order
  EXPECT_EQ(found("TWO", false), "error 2");
  EXPECT_EQ(found("\\TWO"), "error 2");  // a name with a directory is not searched for
  s.m.env["PATH"] = "/usr/bin:/bin";     // a host PATH is no DOS search path
  EXPECT_EQ(found("TWO"), "error 2");
  EXPECT_TRUE(dosSearchPath(s.m).empty());
}

TEST_F(FindTest, TheInterpreterTakesSlashCAsALineAndAnythingElseAsInteractive) {
  file("UTIL/TOOL.EXE");
  s.m.env["PATH"] = "C:\\UTIL";
  ChildCommand c = commandForProgram(s.m, "C:\\COMMAND.COM", " /C TOOL \"a b\" c");
  EXPECT_EQ(fs::relative(c.file, s.drive.path), "UTIL/TOOL.EXE");
  EXPECT_EQ(c.args, (std::vector<std::string>{"TOOL.EXE", "a b", "c"}));
  c = commandForLine(s.m, "command /c TOOL x");  // the interpreter named in a line
  EXPECT_EQ(c.args, (std::vector<std::string>{"TOOL.EXE", "x"}));
  c = commandForProgram(s.m, "C:\\COMMAND.COM", "");
  EXPECT_EQ(c.file, "/bin/sh");
  EXPECT_EQ(c.args, (std::vector<std::string>{"sh", "-i"}));
  fs::create_symlink("/bin/sh", s.drive.path / "COMMAND.COM");
  c = commandForProgram(s.m, "C:\\COMMAND.COM", "C:\\ /P");
  EXPECT_EQ(c.file, (s.drive.path / "COMMAND.COM").string());
  EXPECT_EQ(c.args, (std::vector<std::string>{"sh"}));  // named after what it links to (rbash stays restricted)
}

// C:\COMMAND.COM is an administrator's link to a real shell. Whatever name
// leads to that file is the interpreter, which never hands the shell the words.
TEST_F(FindTest, TheInterpreterIsKnownByItsFileNotItsName) {
  file("SHELLS/realsh");
  file("BIN/TOOL.EXE");
  fs::create_symlink(s.drive.path / "SHELLS/realsh", s.drive.path / "COMMAND.COM");
  fs::create_symlink(s.drive.path / "COMMAND.COM", s.drive.path / "BIN/CMD.EXE");
  fs::create_hard_link(s.drive.path / "SHELLS/realsh", s.drive.path / "BIN/HARD.EXE");
  s.drive.write("WORK/README", "");
  struct Case {
    const char* cwd;
    const char* line;
  };
  const Case cases[] = {
      {"C:\\", "COMMAND.COM.EXE -c id"},
      {"C:\\", "COMMAND.COM\\. -c id"},
      {"C:\\", "COMMAND.COM/ -c id"},
      {"C:\\", "\"COMMAND.COM\"\".BAT\" -c id"},
      {"C:\\WORK", "COMMAND.COM.EXE -c id"},  // found through the search path
      {"C:\\WORK", "C:\\COMMAND.COM.BAT -c id"},
      {"C:\\WORK", "CMD -c id"},   // a link to the link
      {"C:\\WORK", "HARD -c id"},  // the same file under another name
  };
  s.m.env["PATH"] = "C:\\;C:\\BIN";
  for (const Case& c : cases) {
    ASSERT_EQ(changeDir(s.m.drives, c.cwd), 0);
    ChildCommand cmd = commandForLine(s.m, c.line);
    EXPECT_EQ(std::count(cmd.args.begin(), cmd.args.end(), "-c"), 0) << c.line << " runs " << cmd.file;
    EXPECT_EQ(std::count(cmd.args.begin(), cmd.args.end(), "id"), 0) << c.line;
  }
  // As the interpreter, it runs a line itself.
  ChildCommand cmd = commandForLine(s.m, "COMMAND.COM.EXE /c TOOL x");
  EXPECT_EQ(cmd.args, (std::vector<std::string>{"TOOL.EXE", "x"}));
  cmd = commandForProgram(s.m, "C:\\COMMAND.COM.EXE", "-c id");
  EXPECT_EQ(cmd.args.size(), 1u) << cmd.file;
  cmd = commandForProgram(s.m, "C:\\BIN\\CMD.EXE", "/c TOOL y");
  EXPECT_EQ(cmd.args, (std::vector<std::string>{"TOOL.EXE", "y"}));
  // Any other program gets its words.
  cmd = commandForLine(s.m, "TOOL -c id");
  EXPECT_EQ(cmd.args, (std::vector<std::string>{"TOOL.EXE", "-c", "id"}));
}

TEST_F(FindTest, TheInteractiveInterpreterIsTheSystemsOwnWhereverItIsNamed) {
  file("SHELLS/rbash");
  fs::create_symlink(s.drive.path / "SHELLS/rbash", s.drive.path / "COMMAND.COM");
  s.drive.write("WORK/README", "");
  ASSERT_EQ(changeDir(s.m.drives, "C:\\WORK"), 0);
  for (const char* line : {"COMMAND", "COMMAND.COM /P", "command"}) {
    ChildCommand cmd = commandForLine(s.m, line);
    EXPECT_EQ(cmd.file, (s.drive.path / "COMMAND.COM").string()) << line;
    EXPECT_EQ(cmd.args, (std::vector<std::string>{"rbash"})) << line;
  }
}

// A program reached through a link off the drive is run from the
// descriptor it was found as: a file put in its target's place afterwards
// is not what runs.
TEST(LinkedProgram, RunsFromTheDescriptorItWasFoundAs) {
  test::SimMachine s;
  test::TempDir outside;
  outside.write("tool", "#!/bin/sh\necho first\n");
  ::chmod((outside.path / "tool").c_str(), 0755);
  fs::create_symlink(outside.path / "tool", s.drive.path / "TOOL.EXE");
  ChildCommand c = commandForProgram(s.m, "C:\\TOOL.EXE", "x");
  ASSERT_TRUE(c.program);
  struct stat found {
  }, now{};
  ASSERT_EQ(::fstat(c.program->get(), &found), 0);
  outside.write("tool.new", "#!/bin/sh\necho second\n");
  fs::rename(outside.path / "tool.new", outside.path / "tool");
  ASSERT_EQ(::stat((outside.path / "tool").c_str(), &now), 0);
  EXPECT_NE(found.st_ino, now.st_ino) << "the descriptor holds the file found, not the name";
  EXPECT_EQ(c.args, (std::vector<std::string>{"tool", "x"}));
  // A plain file of the drive runs by its name.
  s.drive.write("PLAIN.EXE", "#!/bin/sh\n");
  ::chmod((s.drive.path / "PLAIN.EXE").c_str(), 0755);
  EXPECT_FALSE(commandForProgram(s.m, "C:\\PLAIN.EXE", "").program);
}

}  // namespace
}  // namespace kelvor
