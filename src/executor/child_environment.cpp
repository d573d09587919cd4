#include "executor/child_environment.h"

#include <string_view>
#include <system_error>

#include "executor/command_interpreter.h"
#include "machine/drives.h"

namespace kelvor {

namespace fs = std::filesystem;

namespace {

constexpr const char* kSystemPath = "/usr/local/bin:/usr/bin:/bin";

// Handles on what Kelvor runs inside: with one a child reaches an outer tmux
// or screen, or a terminal's remote control, and there opens a shell of its
// own. And what describes the outer terminal, which the child does not talk to.
constexpr std::string_view kOuterNames[] = {
    "TMUX",
    "TMUX_PANE",
    "TMUX_TMPDIR",  // tmux
    "STY",
    "SCREENDIR",  // screen
    "ZELLIJ",     // zellij, and ZELLIJ_* below
    "KITTY_LISTEN_ON",
    "KITTY_WINDOW_ID",
    "KITTY_PID",  // kitty's remote control
    "WEZTERM_UNIX_SOCKET",
    "WEZTERM_PANE",  // wezterm's
    "TERMCAP",
    "COLORTERM",
    "TERM_PROGRAM",
    "TERM_PROGRAM_VERSION",
    "VTE_VERSION",  // the outer terminal
    "LC_TERMINAL",
    "LC_TERMINAL_VERSION",
};

// Kelvor's own settings (drives, password step, test hooks, and any that come
// later: none is a child's business), and zellij's.
constexpr std::string_view kPrefixes[] = {"KELVOR_", "ZELLIJ_"};

bool removed(const std::string& name) {
  for (std::string_view n : kOuterNames)
    if (name == n) return true;
  for (std::string_view p : kPrefixes)
    if (name.starts_with(p)) return true;
  return false;
}

}  // namespace

Environment cleanEnvironment(const Environment& login, const ChildSetting& s) {
  Environment env;
  for (const auto& [name, value] : login)
    if (!removed(name)) env.emplace(name, value);
  // screen's window number means nothing outside screen.
  if (login.contains("STY")) env.erase("WINDOW");
  // Only where the login had them: a program that reads them gets the truth,
  // the others go on asking the pty, which also tells of later changes.
  if (env.contains("LINES")) env["LINES"] = std::to_string(s.rows);
  if (env.contains("COLUMNS")) env["COLUMNS"] = std::to_string(s.columns);
  env["TERM"] = kChildTerm;
  auto path = env.find("PATH");
  if (path != env.end() && path->second.find('/') == std::string::npos) {
    std::string host;
    for (const std::string& dir : s.searchDirs) host += dir + ":";
    path->second = host + kSystemPath;
  }
  for (const auto& [name, value] : s.extra) env[name] = value;
  return env;
}

Environment childEnvironment(const Machine& m, int rows, const Environment& extra) {
  ChildSetting s;
  s.rows = rows;
  s.columns = kCols;
  for (const std::string& dir : dosSearchPath(m)) {
    Resolved r = resolveDos(m.drives, dir);
    std::error_code ec;
    if (r.exists && fs::is_directory(r.host, ec)) s.searchDirs.push_back(r.host.string());
  }
  s.extra = extra;
  return cleanEnvironment(m.env, s);
}

Environment companionVariables(const Machine& m, int tailFd) {
  Environment v;
  for (char l = 'A'; l <= 'Z'; ++l) {
    std::string name = std::string("KELVOR_DRIVE_") + l;
    auto it = m.env.find(name);
    if (m.drives.mapped(l) && it != m.env.end()) v[name] = it->second;
  }
  // The step reads the passwords; the settings directory holds the drives
  // and syslog settings; a companion's refusals go to syslog where Kelvor's
  // do, after a pause a test may shorten; the cursor follows there too.
  for (const char* name : {"KELVOR_PASSWORD_STEP", "KELVOR_SETTINGS_DIR", "KELVOR_SYSLOG", "KELVOR_SYSLOG_SOCKET",
                           "KELVOR_REFUSAL_PAUSE", "KELVOR_CURSOR"})
    if (auto it = m.env.find(name); it != m.env.end()) v[it->first] = it->second;
  if (tailFd >= 0) v["KELVOR_TAIL_FD"] = std::to_string(tailFd);
  return v;
}

}  // namespace kelvor
