#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <deque>
#include <fstream>

#include "console/screen.h"
#include "executor/executor.h"
#include "executor/instance_file.h"
#include "executor/swap_image.h"
#include "support/test_support.h"

namespace kelvor {
namespace {

namespace fs = std::filesystem;

struct ExecutorTest : ::testing::Test {
  void SetUp() override { executorStartUp(s.m, e); }
  // A program on drive C: a shell script, executable unless told otherwise.
  void program(const std::string& rel, const std::string& body, mode_t mode = 0755) {
    s.drive.write(rel, body);
    chmod((s.drive.path / rel).c_str(), mode);
  }
  int run(std::string_view name, std::string_view tail = "") {
    return runSwapped(s.m, e, std::string(name) + '\0', commandTailOf(tail));
  }
  // What to do each time the child has gone quiet: once `ready` holds (the
  // child has shown what it should; until then it gets more time), `act`
  // looks at the machine and answers the keys to type for the child.
  struct Step {
    std::function<bool()> ready;
    std::function<std::string()> act;
  };
  void whenQuiet(std::vector<Step> steps) {
    s.backend.script = [steps, next = size_t(0), tries = 0](Machine& m) mutable {
      if (next >= steps.size() || !steps[next].ready()) {
        if (++tries > 50) throw std::runtime_error("the child is stuck before step " + std::to_string(next));
        return;
      }
      tries = 0;
      for (char c : steps[next++].act()) m.pushKey(static_cast<KeyCode>(static_cast<uint8_t>(c)));
    };
  }
  std::function<bool()> shows(int row, std::string text) {
    return [this, row, text] { return s.row(row).substr(0, text.size()) == text; };
  }
  static bool always() { return true; }
  test::SimMachine s;
  Executor e;
};

TEST_F(ExecutorTest, TheChildsExitCodeComesBackWithStatus0) {
  program("UTIL/TOOL.EXE", "#!/bin/sh\necho hello\nexit 3\n");
  EXPECT_EQ(run("C:\\UTIL\\TOOL.EXE"), 0);
  EXPECT_EQ(e.exitCode, 3);
  EXPECT_EQ(e.exitSignal, 0);
  EXPECT_EQ(s.row(1).substr(0, 5), "hello");
  program("PLAIN.BAT", "echo plain\nexit 5\n");  // no "#!": the shell runs it
  EXPECT_EQ(run("C:\\PLAIN.BAT"), 0);
  EXPECT_EQ(e.exitCode, 5);
  program("KILLED.EXE", "#!/bin/sh\nkill -9 $$\n");
  EXPECT_EQ(run("C:\\KILLED.EXE"), 0);
  EXPECT_EQ(e.exitCode, 128 + 9);
  EXPECT_EQ(e.exitSignal, 9);
  EXPECT_EQ(run("C:\\PLAIN.BAT"), 0);
  EXPECT_EQ(e.exitSignal, 0);
}

// A program starts a daemon (setsid, forked twice), kills its watcher (the
// same user may) and goes on: the run ends at once all the same, and neither
// it nor the daemon outlives it, with a cgroup for the launch and without.
TEST_F(ExecutorTest, NothingOutlivesALaunchWhoseWatcherWasKilled) {
  program("DAEMON.EXE",
          "#!/bin/sh\n"
          "setsid sh -c 'sh -c \"echo \\$\\$ >daemon.pid; exec sleep 1000\" </dev/null >/dev/null 2>&1 &'\n"
          "while [ ! -s daemon.pid ]; do sleep 0.01; done\n"
          "echo $$ >main.pid\n"
          "kill -9 $PPID\n"
          "read line\n");
  for (const char* setting : {"", "off"}) {
    SCOPED_TRACE(std::string("KELVOR_LAUNCH_CGROUP=") + setting);
    s.m.env["KELVOR_LAUNCH_CGROUP"] = setting;
    fs::remove(s.drive.path / "daemon.pid");
    fs::remove(s.drive.path / "main.pid");
    EXPECT_EQ(run("C:\\DAEMON.EXE"), 0);
    EXPECT_EQ(e.exitCode, 128 + 9);  // the watcher's end: the program's own status is lost with it
    for (const char* file : {"daemon.pid", "main.pid"}) {
      pid_t pid = std::stoi(s.drive.read(file));
      EXPECT_TRUE(kill(pid, 0) != 0 && errno == ESRCH) << file << " " << pid << " still runs";
    }
    EXPECT_TRUE(waitpid(-1, nullptr, WNOHANG) < 0 && errno == ECHILD) << "a process is left unreaped";
  }
}

TEST_F(ExecutorTest, AStartThatFailsGivesTheDosErrorAndKeepsTheExitCode) {
  program("DATA.EXE", "#!/bin/sh\nexit 0\n", 0644);
  s.drive.write("UTIL/README", "");
  struct Case {
    const char* name;
    int status;
  };
  const Case cases[] = {
      {"C:\\NOPE.EXE", 2},      // file not found
      {"C:\\NODIR\\X.EXE", 3},  // path not found
      {"C:\\DATA.EXE", 5},      // not executable: access denied
      {"C:\\UTIL", 2},          // a directory is no program
      {"Q:\\X.EXE", 15},        // no such drive
  };
  for (const Case& c : cases) {
    e.exitCode = 42;
    EXPECT_EQ(run(c.name), c.status) << c.name;
    EXPECT_EQ(e.exitCode, 42) << c.name;
  }
}

TEST_F(ExecutorTest, NameLengthAndStartUpAreChecked) {
  EXPECT_EQ(run(""), execstatus::BadName);
  EXPECT_EQ(run("C:\\" + std::string(60, 'A')), 2);  // 63 characters and the zero: 64
  EXPECT_EQ(run("C:\\" + std::string(61, 'A')), execstatus::BadName);
  Executor fresh;
  EXPECT_EQ(runSwapped(s.m, fresh, std::string("C:\\X.EXE") + '\0', commandTailOf("")), execstatus::NotStarted);
}

TEST_F(ExecutorTest, OptionsHoldForOneRunOnly) {
  for (const char* name : {"C:\\NOPE.EXE", ""}) {
    avoidExpandedMemory(e);
    setReservedLines(e, 1);
    setIdleExit(e, 5460);
    run(name);
    EXPECT_FALSE(e.avoidEms) << name;
    EXPECT_EQ(e.reservedRows, 0) << name;
    EXPECT_EQ(e.idleTicks, 0) << name;
  }
}

TEST_F(ExecutorTest, TheChildRunsInTheCurrentDirectoryWithTheMachinesEnvironment) {
  program("UTIL/ENV.EXE",
          "#!/bin/sh\nfor a in \"$@\"; do echo \"[$a]\"; done > out\npwd >> out\n"
          "echo \"$X ${KELVOR_X-none} ${TMUX-none} $TERM ${LINES-none}\" >> out\necho \"$PATH\" >> out\n");
  s.drive.write("BIN/README", "");
  s.m.env = {{"X", "42"}, {"KELVOR_X", "1"}, {"TMUX", "/tmp/t,1,0"}, {"LINES", "99"}, {"PATH", "C:\\BIN;C:\\NONE"}};
  ASSERT_EQ(changeDir(s.m.drives, "C:\\UTIL"), 0);
  EXPECT_EQ(run("ENV.EXE", "a  \"b c\" d"), 0);
  std::string host = fs::canonical(s.drive.path).string();
  EXPECT_EQ(s.drive.read("UTIL/out"), "[a]\n[b c]\n[d]\n" + host + "/UTIL\n42 none none xterm 25\n" + host +
                                          "/BIN:/usr/local/bin:/usr/bin:/bin\n");
  EXPECT_EQ(currentDirText(s.m.drives, 'C'), "\\UTIL");
}

TEST_F(ExecutorTest, TheCommandInterpreterRunsALineWithoutAHostShell) {
  program("BIN/TOOL.BAT", "#!/bin/sh\nfor a in \"$@\"; do echo \"[$a]\"; done > \"$HOME/out\"\n");
  s.m.env = {{"PATH", "C:\\BIN"}, {"HOME", s.drive.path.string()}};
  EXPECT_EQ(run("C:\\COMMAND.COM", "/c TOOL a;touch PWNED $(id) `id` \"b c\" > x"), 0);
  EXPECT_EQ(s.drive.read("out"), "[a;touch]\n[PWNED]\n[$(id)]\n[`id`]\n[b c]\n[>]\n[x]\n");
  EXPECT_FALSE(fs::exists(s.drive.path / "PWNED"));
  EXPECT_EQ(run("C:\\COMMAND.COM", "/CTOOL"), 0);  // DOS takes the line right after the switch
  EXPECT_EQ(s.drive.read("out"), "");
  EXPECT_EQ(run("C:\\COMMAND.COM", "/c   "), 0);
}

// As DOS's interpreter does: the answer in the program's screen, and the run
// counts as one that ended well.
TEST_F(ExecutorTest, ALineNamingNoProgramIsABadCommandThatRan) {
  auto shown = [this] {
    for (int r = 1; r <= kRows; ++r)
      if (s.row(r).find("Bad command or file name") != std::string::npos) return true;
    return false;
  };
  program("OK.EXE", "#!/bin/sh\nexit 3\n");
  EXPECT_EQ(run("C:\\OK.EXE"), 0);
  EXPECT_EQ(e.exitCode, 3);
  for (const char* tail : {"/c NOSUCH x", "/c C:\\NODIR\\TOOL", "/c Q:\\TOOL"}) {
    clearScreen(s.m.video);
    EXPECT_EQ(run("C:\\COMMAND.COM", tail), 0) << tail;
    EXPECT_EQ(e.exitCode, 0) << tail;
    EXPECT_TRUE(shown()) << tail;
  }
  clearScreen(s.m.video);
  EXPECT_EQ(runCommandLine(s.m, "NOSUCH /X"), 0);
  EXPECT_TRUE(shown());
  EXPECT_EQ(s.m.video.at(0, 0, 0).attr, 7);  // in the child's colours, whatever the caller's
  clearScreen(s.m.video);
  EXPECT_EQ(run("C:\\NOSUCH.EXE"), 2);  // a program the executor cannot find is still its error
  EXPECT_FALSE(shown());
}

TEST_F(ExecutorTest, TheInteractiveShellIsTheDrivesCommandComElseSh) {
  s.m.keys.clear();
  for (char c : std::string("exit 9\r")) s.m.pushKey(static_cast<KeyCode>(c));  // typed ahead for /bin/sh
  EXPECT_EQ(run("C:\\COMMAND.COM"), 0);
  EXPECT_EQ(e.exitCode, 9);
  program("COMMAND.COM", "#!/bin/sh\nexit 7\n");
  EXPECT_EQ(run("C:\\COMMAND.COM"), 0);
  EXPECT_EQ(e.exitCode, 7);
}

// N = 1: the child scrolls, clears and puts its cursor on row 25, and
// row 25 keeps what the caller wrote there; after the run it is blank.
TEST_F(ExecutorTest, AReservedRowStaysWhileTheChildScrollsAndClears) {
  for (int c = 0; c < kCols; ++c) s.m.video.at(0, kRows - 1, c) = Cell{'R', 0x1E};
  program("SCROLL.EXE",
          "#!/bin/sh\ni=0\nwhile [ $i -lt 60 ]; do echo line $i; i=$((i+1)); done\n"
          "printf '\\033[2J\\033[25;1HBOTTOM'\nread x\n");
  std::string seen25;
  whenQuiet({{shows(24, "BOTTOM"),  // the cursor's row 25 is the terminal's last, row 24
              [&] {
                seen25 = s.row(25);
                return "\r";
              }}});
  setReservedLines(e, 1);
  EXPECT_EQ(run("C:\\SCROLL.EXE"), 0);
  EXPECT_EQ(seen25, std::string(kCols, 'R'));
  for (int c = 0; c < kCols; ++c) ASSERT_EQ(s.m.video.at(0, kRows - 1, c), (Cell{' ', 7}));
  EXPECT_EQ(s.m.video.reservedRows, 0);
}

TEST_F(ExecutorTest, TheIdleExitTypesExitAndEnterOnce) {
  program("WAIT.EXE", "#!/bin/sh\nread line\necho \"got $line\"\nread line\necho \"then $line\"\nexit 4\n");
  setIdleExit(e, 18);
  // Quiet, the child waits through five seconds; then it gets a line typed.
  whenQuiet({{always,
              [&] {
                s.backend.target = s.backend.clock + 5 * kSecond;
                return "";
              }},
             {shows(2, "got exit"), [] { return "more\r"; }}});
  Micros before = s.backend.clock;
  EXPECT_EQ(run("C:\\WAIT.EXE"), execstatus::IdleExit);
  EXPECT_EQ(e.exitCode, 4);
  EXPECT_EQ(s.row(1).substr(0, 4), "exit");  // the terminal's echo
  EXPECT_EQ(s.row(2).substr(0, 8), "got exit");
  EXPECT_EQ(s.row(4).substr(0, 9), "then more");  // once only
  EXPECT_GE(s.backend.clock - before, 5 * kSecond);
}

TEST_F(ExecutorTest, KeysKeepTheIdleExitAway) {
  program("WAIT.EXE", "#!/bin/sh\nread a\nread b\nread c\necho \"$a $b $c\"\n");
  setIdleExit(e, 18);
  // A line every half second (9 ticks): the countdown of 18 never runs out.
  auto line = [&](const char* keys) {
    return Step{always, [&, keys] {
                  s.backend.target = s.backend.clock + kSecond / 2;
                  return keys;
                }};
  };
  whenQuiet({line("x\r"), line("y\r"), line("z\r")});
  EXPECT_EQ(run("C:\\WAIT.EXE"), 0);
  EXPECT_EQ(s.row(4).substr(0, 5), "x y z");
}

// A program the child starts gets all 25 rows; when it ends, row 25 comes back.
TEST_F(ExecutorTest, ANestedProgramGetsTheWholeScreen) {
  for (int c = 0; c < kCols; ++c) s.m.video.at(0, kRows - 1, c) = Cell{'R', 0x1E};
  program("OUTER.EXE", "#!/bin/sh\necho outer\nsh -c 'read y; stty size; read w'\necho back\nread z\n");
  std::string blank(kCols, ' '), reserved(kCols, 'R');
  whenQuiet({{shows(1, "outer"),
              [&] {
                s.backend.target = s.backend.clock + kSecond;  // a few ticks see the nested program
                return "";
              }},
             {shows(25, blank), [] { return "\r"; }},   // row 25 is the nested program's
             {shows(3, "25 80"), [] { return "\r"; }},  // and so are all 25 rows
             {[&] { return s.row(25) == reserved && shows(5, "back")(); }, [] { return "\r"; }}});
  setReservedLines(e, 1);
  EXPECT_EQ(run("C:\\OUTER.EXE"), 0);
}

TEST_F(ExecutorTest, TheSwapFileGetsItsFullName) {
  s.drive.write("KELVOR/README", "");
  struct Case {
    const char* cwd;
    const char* name;
    const char* full;
  };
  const Case cases[] = {
      {"C:\\KELVOR", "KELVOR.SHL", "C:\\KELVOR\\KELVOR.SHL"},
      {"C:\\", "KELVOR.SHL", "C:\\KELVOR.SHL"},
      {"C:\\", "C:\\KELVOR\\KELVOR.SHL", "C:\\KELVOR\\KELVOR.SHL"},
      {"C:\\KELVOR", "C:K.SHL", "C:\\KELVOR\\K.SHL"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(changeDir(s.m.drives, c.cwd), 0);
    fs::path host = resolveDos(s.m.drives, c.full).host;
    std::ofstream(host) << "old";
    EXPECT_EQ(openSwapFile(s.m, e, std::string(c.name) + '\0'), 0) << c.name;
    EXPECT_EQ(e.swapFile, c.full);
    EXPECT_EQ(fs::file_size(host), 0u) << c.name;  // an existing file is emptied
  }
  EXPECT_EQ(openSwapFile(s.m, e, "C:\\NODIR\\KELVOR.SHL"), 256 + 3);
  EXPECT_TRUE(e.swapFile.empty());
  EXPECT_EQ(e.swapHandle, -1);
}

TEST_F(ExecutorTest, ASwapFileNobodyHoldsIsRemovedAndAHeldOneStays) {
  s.drive.write("KELVOR/KELVOR3.SHL", std::string(16384, 'x'));  // of a Kelvor that was killed
  HeldFile other;
  ASSERT_EQ(holdEmptyFile(s.m, "C:\\KELVOR\\KELVOR.SHL", other), 0);
  ASSERT_EQ(openSwapFile(s.m, e, "C:\\KELVOR\\KELVOR.SHL"), 0);
  EXPECT_EQ(e.swapFile, "C:\\KELVOR\\KELVOR1.SHL");
  EXPECT_FALSE(fs::exists(s.drive.path / "KELVOR/KELVOR3.SHL"));
  EXPECT_TRUE(fs::exists(s.drive.path / "KELVOR/KELVOR.SHL"));
  forgetSwapFile(s.m, e, true);
  releaseFile(s.m, other, true);
}

// A Kelvor killed mid-program: its marker and swap slots are free as soon as
// it is gone, though its watcher lives on (stopped here, so that it cannot
// end first): the watcher keeps no copy of a slot lock.
TEST_F(ExecutorTest, AKilledKelvorsSlotsAreFreeWhileItsWatcherLives) {
  s.drive.write("KELVOR/README", "");
  ASSERT_EQ(mkfifo((s.drive.path / "READY").c_str(), 0600), 0);
  program("HANG.EXE", "#!/bin/sh\necho $PPID $$ > READY\nexec sleep 1000\n");
  int ready = open((s.drive.path / "READY").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(ready, 0);
  pid_t kelvor = fork();
  ASSERT_GE(kelvor, 0);
  if (kelvor == 0) {
    HeldFile marker;
    if (holdWrittenFile(s.m, "C:\\KELVOR\\KELVOR.TMP", "STAFF\r\n", marker) != 0 ||
        openSwapFile(s.m, e, "C:\\KELVOR\\KELVOR.SHL") != 0)
      _exit(1);
    run("C:\\HANG.EXE");
    _exit(2);
  }
  struct KillOnFailure {  // an assertion that fails leaves nothing running
    pid_t& pid;
    ~KillOnFailure() {
      if (pid > 0 && kill(pid, SIGKILL) == 0) waitpid(pid, nullptr, 0);
    }
  } guard{kelvor};
  pollfd p{ready, POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 60000), 1) << "the program never started";
  char text[64] = {};
  ASSERT_GT(read(ready, text, sizeof text - 1), 0);
  close(ready);
  pid_t watcher = 0, program = 0;
  ASSERT_EQ(sscanf(text, "%d %d", &watcher, &program), 2) << text;
  ASSERT_EQ(kill(watcher, SIGSTOP), 0);
  auto state = [](pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    size_t paren = line.rfind(')');
    return paren == std::string::npos || paren + 2 >= line.size() ? '?' : line[paren + 2];
  };
  while (state(watcher) != 'T') sched_yield();
  kill(kelvor, SIGKILL);
  int status = 0;
  ASSERT_EQ(waitpid(kelvor, &status, 0), kelvor);
  kelvor = -1;
  EXPECT_TRUE(WIFSIGNALED(status)) << "the Kelvor ended by itself: " << status;
  for (const char* name : {"C:\\KELVOR\\KELVOR.TMP", "C:\\KELVOR\\KELVOR.SHL"}) {
    std::vector<std::string> free;
    forEachLeftOver(s.m, name, [&](HeldFile& h) {
      free.push_back(h.dosName);
      releaseFile(s.m, h, false);
    });
    EXPECT_EQ(free, std::vector<std::string>{name});
  }
  kill(program, SIGKILL);
  kill(watcher, SIGKILL);
}

TEST_F(ExecutorTest, TheImageGoesToTheSwapFileAndComesBack) {
  s.m.video.at(1, 0, 0) = Cell{'A', 0x1F};
  s.m.video.fg = 14;
  // The child finds the image in the file and changes its first byte.
  program("PATCH.EXE",
          "#!/bin/sh\n[ $(wc -c < KELVOR/KELVOR.SHL) -eq 16384 ] || exit 1\n"
          "printf Z | dd of=KELVOR/KELVOR.SHL conv=notrunc 2>/dev/null\n");
  ASSERT_EQ(openSwapFile(s.m, e, "C:\\KELVOR\\KELVOR.SHL"), 256 + 3);  // no such directory yet
  s.drive.write("KELVOR/README", "");
  ASSERT_EQ(openSwapFile(s.m, e, "C:\\KELVOR\\KELVOR.SHL"), 0);
  EXPECT_EQ(run("C:\\PATCH.EXE"), 0);
  EXPECT_EQ(e.exitCode, 0);
  EXPECT_EQ(s.m.video.at(1, 0, 0), (Cell{'Z', 0x1F}));
  EXPECT_EQ(s.m.video.fg, 14);
  EXPECT_FALSE(fs::exists(s.drive.path / "KELVOR/KELVOR.SHL"));
  EXPECT_TRUE(e.swapFile.empty());
}

TEST_F(ExecutorTest, ASwapFileThatCannotBeReadBackEndsTheProgram) {
  s.drive.write("KELVOR/README", "");
  program("RM.EXE", "#!/bin/sh\nrm KELVOR/KELVOR.SHL\n");
  ASSERT_EQ(openSwapFile(s.m, e, "C:\\KELVOR\\KELVOR.SHL"), 0);
  try {
    run("C:\\RM.EXE");
    FAIL() << "the program went on";
  } catch (const ProgramExit& x) {
    EXPECT_EQ(x.code, 2);
    EXPECT_EQ(x.message, "Can't open disk file\a");
  }
}

// A link to a program off the drive runs from its descriptor, a script
// too (its interpreter reads it through /dev/fd), with its words.
TEST_F(ExecutorTest, ALinkedScriptOffTheDriveRuns) {
  test::TempDir outside;
  outside.write("tool", "#!/bin/sh\necho \"$1\" >LINKED.OUT\n");
  chmod((outside.path / "tool").c_str(), 0755);
  fs::create_symlink(outside.path / "tool", s.drive.path / "LINKED.EXE");
  EXPECT_EQ(run("C:\\LINKED.EXE", "word"), 0);
  EXPECT_EQ(s.drive.read("LINKED.OUT"), "word\n");
}

TEST_F(ExecutorTest, AFullDiskGivesStatus10AndTheChildDoesNotRun) {
  s.drive.write("KELVOR/README", "");
  program("RAN.EXE", "#!/bin/sh\ntouch RAN\n");
  ASSERT_EQ(openSwapFile(s.m, e, "C:\\KELVOR\\KELVOR.SHL"), 0);
  {
    test::FileSizeLimit full(4096);
    EXPECT_EQ(run("C:\\RAN.EXE"), execstatus::SwapShort);
  }
  EXPECT_FALSE(fs::exists(s.drive.path / "RAN"));
  EXPECT_FALSE(fs::exists(s.drive.path / "KELVOR/KELVOR.SHL"));  // the failed swap file is gone
  EXPECT_TRUE(e.swapFile.empty());
  EXPECT_EQ(run("C:\\RAN.EXE"), 0);  // the next run goes without swapping
  EXPECT_TRUE(fs::exists(s.drive.path / "RAN"));
}

TEST_F(ExecutorTest, ExpandedMemoryHoldsTheImageWhileTheChildRuns) {
  program("NOP.EXE", "#!/bin/sh\nread x\n");
  EXPECT_EQ(checkExpandedMemory(e), 1);  // none without KELVOR_EMS_PAGES
  s.m.env["KELVOR_EMS_PAGES"] = "4";
  executorStartUp(s.m, e);
  EXPECT_EQ(e.emsTotalPages, 4);
  EXPECT_EQ(checkExpandedMemory(e), 0);
  int freeWhileRunning = -1;
  whenQuiet({{always, [&] {
                freeWhileRunning = e.emsFreePages;
                return "\r";
              }}});
  EXPECT_EQ(run("C:\\NOP.EXE"), 0);
  EXPECT_EQ(freeWhileRunning, 3);
  EXPECT_EQ(e.emsFreePages, 4);
  avoidExpandedMemory(e);
  whenQuiet({{always, [&] {
                freeWhileRunning = e.emsFreePages;
                return "\r";
              }}});
  EXPECT_EQ(run("C:\\NOP.EXE"), 0);
  EXPECT_EQ(freeWhileRunning, 4);
}

TEST_F(ExecutorTest, ALineRunsWithTheWholeScreen) {
  program("SIZE.EXE", "#!/bin/sh\nstty size > size\n");
  EXPECT_EQ(runCommandLine(s.m, "SIZE"), 0);
  EXPECT_EQ(s.drive.read("size"), "25 80\n");
  EXPECT_EQ(runCommandLine(s.m, ""), 0);
}

// A child that is done with the terminal but has not ended yet (it still
// writes its files, or a sanitizer looks for leaks): what is typed now is
// for Kelvor, whose screen the user sees again, and waits until the child
// has ended; a key typed before that still goes to the child.
TEST_F(ExecutorTest, KeysTypedOnceTheChildIsDoneWithTheTerminalWaitForKelvor) {
  struct Case {
    const char* what;
    const char* leave;  // how the child lets go of the terminal
    bool companion;
  };
  const Case cases[] = {
      {"a companion left its alternate screen", "printf '\\033[?1049l'", true},
      {"the child closed its terminal", "exec </dev/null >/dev/null 2>&1", false},
  };
  ASSERT_EQ(mkfifo((s.drive.path / "GO").c_str(), 0600), 0);
  for (const Case& c : cases) {
    fs::remove(s.drive.path / "DONE");
    s.m.keys.clear();
    clearScreen(s.m.video);
    printAt(s.m, 1, 1, "KELVOR");
    // It shows its box, reads one line, lets go of the terminal and lingers until told.
    program("LINGER.EXE", std::string("#!/bin/sh\nprintf '\\033[?1049hBOX'\nread a\necho \"$a\" > GOT\n") + c.leave +
                              "\n: > DONE\nread b < GO\n");
    // Kelvor sees the terminal let go on its next look at the pty: the turn after DONE appears.
    auto letGo = [this, seen = false]() mutable {
      bool was = seen;
      seen = fs::exists(s.drive.path / "DONE");
      return was;
    };
    std::deque<KeyCode> held;
    whenQuiet({{shows(1, "BOX"), [] { return "x\r"; }},
               {letGo, [] { return "y\r"; }},
               {[&] {
                  held = s.m.keys;
                  int go = open((s.drive.path / "GO").c_str(), O_WRONLY | O_NONBLOCK);
                  if (go < 0) return false;  // not waiting for it yet
                  bool sent = write(go, "\n", 1) == 1;
                  close(go);
                  return sent;
                },
                [] { return ""; }}});
    if (c.companion) {
      EXPECT_EQ(runCommandLine(s.m, "LINGER", std::string()), 0) << c.what;
      EXPECT_EQ(s.row(1).substr(0, 6), "KELVOR") << c.what;
    } else {
      EXPECT_EQ(run("C:\\LINGER.EXE"), 0) << c.what;
    }
    EXPECT_EQ(s.drive.read("GOT"), "x\n") << c.what;
    EXPECT_EQ(held, (std::deque<KeyCode>{'y', key::Enter})) << c.what;
    EXPECT_EQ(s.m.keys, (std::deque<KeyCode>{'y', key::Enter})) << c.what;
  }
}

TEST(CommandTailTest, LengthTextAndCarriageReturn) {
  EXPECT_EQ(commandTailOf(""), std::string("\0\r", 2));
  EXPECT_EQ(commandTailOf("REPORT"), "\x06REPORT\r");
  std::string tail = commandTailOf(std::string(200, 'x'));
  EXPECT_EQ(tail.size(), 128u);  // at most 128 bytes in all
  EXPECT_EQ(static_cast<uint8_t>(tail[0]), 126);
}

}  // namespace
}  // namespace kelvor
