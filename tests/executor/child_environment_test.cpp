/*
 * Checks which variables a program started by Kelvor receives. The first test calls
 * cleanEnvironment directly with a login and a ChildSetting; the other two use a simulated
 * machine, where childEnvironment works from the machine's variables and a row count, and
 * companionVariables picks the KELVOR_ settings that a companion gets. Those reach a child only
 * when the caller hands them to childEnvironment as its third argument, because the KELVOR_
 * settings of the login itself are removed.
 */
#include <gtest/gtest.h>

#include "executor/child_environment.h"
#include "support/test_support.h"

namespace kelvor {
namespace {

TEST(ChildEnvironmentTest, WhatAChildGetsOfTheLogin) {
  struct Case {
    const char* what;
    Environment login;
    ChildSetting setting;
    Environment child;
  };
  // The defaults stand for the full 25 rows, with no directories for PATH and no extra variables.
  const ChildSetting plain{};
  const ChildSetting reserved{24, 80, {}, {}};
  // These directories count only when the login's PATH is a DOS one, and the three standard
  // directories follow them. A host PATH such as /opt/bin:/usr/bin is kept and the list ignored.
  const ChildSetting dosPath{25, 80, {"/d/BIN", "/d/UTIL"}, {}};
  // These values win over the login's: KELVOR_TAIL_FD ends as 5 although the login says 9, and
  // KELVOR_PASSWORD_STEP, which is not listed here, is gone.
  const ChildSetting companion{25, 80, {}, {{"KELVOR_DRIVE_C", "/d"}, {"KELVOR_TAIL_FD", "5"}}};
  // Look-alike names stay, since KELVOR_ must match at the very start, in capitals and with its
  // underscore. WINDOW is dropped only when STY is there to show that screen set it. TERM is set
  // even for an empty login, while LINES and COLUMNS are replaced only where the login has them,
  // an empty value included.
  const Case cases[] = {
      {"an empty login", {}, plain, {{"TERM", "xterm"}}},
      {"the rest passes as it is",
       {{"HOME", "/home/u"}, {"LANG", "C.UTF-8"}, {"USER", "u"}, {"X", ""}},
       plain,
       {{"HOME", "/home/u"}, {"LANG", "C.UTF-8"}, {"USER", "u"}, {"X", ""}, {"TERM", "xterm"}}},
      {"TERM is the emulator's", {{"TERM", "screen-256color"}}, plain, {{"TERM", "xterm"}}},
      {"an outer tmux",
       {{"TMUX", "/tmp/tmux-1000/default,42,0"}, {"TMUX_PANE", "%3"}, {"TMUX_TMPDIR", "/run/t"}, {"A", "1"}},
       plain,
       {{"A", "1"}, {"TERM", "xterm"}}},
      {"an outer screen, and its window number",
       {{"STY", "42.pts-0.host"}, {"WINDOW", "0"}, {"SCREENDIR", "/run/screen"}, {"TERMCAP", "SC|screen:"}},
       plain,
       {{"TERM", "xterm"}}},
      {"WINDOW without screen is not screen's", {{"WINDOW", "main"}}, plain, {{"WINDOW", "main"}, {"TERM", "xterm"}}},
      {"zellij, kitty and wezterm",
       {{"ZELLIJ", "0"},
        {"ZELLIJ_SESSION_NAME", "s"},
        {"ZELLIJ_PANE_ID", "1"},
        {"KITTY_LISTEN_ON", "unix:/tmp/k"},
        {"KITTY_WINDOW_ID", "1"},
        {"KITTY_PID", "9"},
        {"WEZTERM_UNIX_SOCKET", "/run/w"},
        {"WEZTERM_PANE", "2"}},
       plain,
       {{"TERM", "xterm"}}},
      {"what tells of the outer terminal",
       {{"COLORTERM", "truecolor"},
        {"TERM_PROGRAM", "tmux"},
        {"TERM_PROGRAM_VERSION", "3.3a"},
        {"VTE_VERSION", "7000"},
        {"LC_TERMINAL", "iTerm2"},
        {"LC_TERMINAL_VERSION", "3"}},
       plain,
       {{"TERM", "xterm"}}},
      {"Kelvor's own settings, known or not",
       {{"KELVOR_DRIVE_C", "/d"},
        {"KELVOR_DRIVE_D", "/e"},
        {"KELVOR_PASSWORD_STEP", "9"},
        {"KELVOR_TAIL_FD", "7"},
        {"KELVOR_FREE_BYTES_C", "1"},
        {"KELVOR_EMS_PAGES", "4"},
        {"KELVOR_TERMINAL", "/dev/pts/3"},
        {"KELVOR_SOMETHING_NEW", "x"}},
       plain,
       {{"TERM", "xterm"}}},
      {"names that only look alike stay",
       {{"TMUX_X", "1"}, {"MY_TMUX", "1"}, {"KELVOR", "1"}, {"XKELVOR_DRIVE_C", "1"}, {"kelvor_drive_c", "1"}},
       plain,
       {{"TMUX_X", "1"},
        {"MY_TMUX", "1"},
        {"KELVOR", "1"},
        {"XKELVOR_DRIVE_C", "1"},
        {"kelvor_drive_c", "1"},
        {"TERM", "xterm"}}},
      {"LINES and COLUMNS become the child's size",
       {{"LINES", "50"}, {"COLUMNS", "132"}},
       reserved,
       {{"LINES", "24"}, {"COLUMNS", "80"}, {"TERM", "xterm"}}},
      {"the whole screen", {{"LINES", "50"}}, plain, {{"LINES", "25"}, {"TERM", "xterm"}}},
      {"LINES and COLUMNS only where the login had them",
       {{"COLUMNS", ""}},
       reserved,
       {{"COLUMNS", "80"}, {"TERM", "xterm"}}},
      {"a DOS PATH becomes host directories",
       {{"PATH", "C:\\BIN;C:\\UTIL"}},
       dosPath,
       {{"PATH", "/d/BIN:/d/UTIL:/usr/local/bin:/usr/bin:/bin"}, {"TERM", "xterm"}}},
      {"a DOS PATH of no directory found",
       {{"PATH", "C:\\NONE"}},
       plain,
       {{"PATH", "/usr/local/bin:/usr/bin:/bin"}, {"TERM", "xterm"}}},
      {"a host PATH stays",
       {{"PATH", "/opt/bin:/usr/bin"}},
       dosPath,
       {{"PATH", "/opt/bin:/usr/bin"}, {"TERM", "xterm"}}},
      {"a companion's variables come back by name only",
       {{"KELVOR_DRIVE_C", "relative"}, {"KELVOR_TAIL_FD", "9"}, {"KELVOR_PASSWORD_STEP", "9"}, {"TMUX", "t"}},
       companion,
       {{"KELVOR_DRIVE_C", "/d"}, {"KELVOR_TAIL_FD", "5"}, {"TERM", "xterm"}}},
  };
  // Whole environments are compared, so a variable too many fails as surely as one missing.
  for (const Case& c : cases) EXPECT_EQ(cleanEnvironment(c.login, c.setting), c.child) << c.what;
}

TEST(ChildEnvironmentTest, TheMachinesSearchPathAndSize) {
  test::SimMachine s;
  // Writing a file creates BIN on the simulated drive, so C:\BIN resolves to a host directory;
  // C:\NONE has none and drops out of PATH.
  s.drive.write("BIN/x", "");
  s.m.env = {{"LINES", "24"}, {"COLUMNS", "80"}, {"TERM", "screen"}, {"PATH", "C:\\BIN;C:\\NONE"}, {"A", "1"}};
  Environment env = childEnvironment(s.m, 22);
  EXPECT_EQ(env, (Environment{{"LINES", "22"},
                              {"COLUMNS", "80"},
                              {"TERM", "xterm"},
                              {"A", "1"},
                              {"PATH", (s.drive.path / "BIN").string() + ":/usr/local/bin:/usr/bin:/bin"}}));
}

// The variables a companion needs, taken from what Kelvor itself uses: each
// mapped drive, the step, the settings directory and the cursor setting when
// set, the pipe; nothing else of Kelvor's.
TEST(ChildEnvironmentTest, ACompanionsVariables) {
  test::SimMachine s;
  std::string c = s.drive.path.string();
  s.m.env["KELVOR_DRIVE_C"] = c;
  // No drive Q is mapped on this machine, so the setting alone must not bring it to a companion.
  s.m.env["KELVOR_DRIVE_Q"] = "/not/mapped";
  s.m.env["KELVOR_FREE_BYTES_C"] = "1";
  s.m.env["KELVOR_TERMINAL"] = "/dev/pts/3";
  // -1 stands for no pipe, so KELVOR_TAIL_FD is left out; with 4, as below, it becomes "4".
  EXPECT_EQ(companionVariables(s.m, -1), (Environment{{"KELVOR_DRIVE_C", c}}));
  s.m.env["KELVOR_PASSWORD_STEP"] = "9";
  s.m.env["KELVOR_SETTINGS_DIR"] = "/srv/trial";
  EXPECT_EQ(companionVariables(s.m, 4), (Environment{{"KELVOR_DRIVE_C", c},
                                                     {"KELVOR_PASSWORD_STEP", "9"},
                                                     {"KELVOR_SETTINGS_DIR", "/srv/trial"},
                                                     {"KELVOR_TAIL_FD", "4"}}));
  s.m.env["KELVOR_SYSLOG"] = "local3";
  s.m.env["KELVOR_SYSLOG_SOCKET"] = "/run/log";
  s.m.env["KELVOR_REFUSAL_PAUSE"] = "0";
  EXPECT_EQ(companionVariables(s.m, 4), (Environment{{"KELVOR_DRIVE_C", c},
                                                     {"KELVOR_PASSWORD_STEP", "9"},
                                                     {"KELVOR_REFUSAL_PAUSE", "0"},
                                                     {"KELVOR_SETTINGS_DIR", "/srv/trial"},
                                                     {"KELVOR_SYSLOG", "local3"},
                                                     {"KELVOR_SYSLOG_SOCKET", "/run/log"},
                                                     {"KELVOR_TAIL_FD", "4"}}));
  Environment child = childEnvironment(s.m, 25, companionVariables(s.m, 4));
  // Each count is 0 or 1, so a sum of 0 proves all three absent. The look-up with [] comes
  // afterwards because it would add a missing key.
  EXPECT_EQ(child.count("KELVOR_FREE_BYTES_C") + child.count("KELVOR_TERMINAL") + child.count("KELVOR_DRIVE_Q"), 0u);
  EXPECT_EQ(child["KELVOR_TAIL_FD"], "4");
  // Without the third argument even the drive mapping, which a companion needs, stays out of the
  // child.
  EXPECT_EQ(childEnvironment(s.m, 25).count("KELVOR_DRIVE_C"), 0u);
  s.m.env["KELVOR_CURSOR"] = "follow";
  EXPECT_EQ(companionVariables(s.m, -1)["KELVOR_CURSOR"], "follow");
  EXPECT_EQ(childEnvironment(s.m, 25).count("KELVOR_CURSOR"), 0u);  // a program of the menu has no use for it
}

}  // namespace
}  // namespace kelvor
