// The environment a child program starts with: the login's own, less what
// would lead the child out of Kelvor (an outer tmux or screen, a terminal's
// remote control) or to Kelvor's own settings, with the truth about the
// terminal it really talks to. docs/children.md lists every rule.
#pragma once
#include <map>
#include <string>
#include <vector>
#include "machine/machine.h"

namespace kelvor {

using Environment = std::map<std::string, std::string>;

// The TERM of Kelvor's emulator, whatever terminal Kelvor itself is on.
inline constexpr const char* kChildTerm = "xterm";

struct ChildSetting {
  int rows = kRows;
  int columns = kCols;
  // The host directories of a DOS search path, put before the system's own
  // directories when the login's PATH is a DOS one (no "/").
  std::vector<std::string> searchDirs;
  // Added last, over everything else: what only the companion programs get.
  Environment extra;
};

// The child's environment from the login's: no function of anything else.
Environment cleanEnvironment(const Environment& login, const ChildSetting& s);

// The machine's environment made a child's, for a pseudo-terminal of `rows`
// rows, with `extra` added.
Environment childEnvironment(const Machine& m, int rows, const Environment& extra = {});

// What a companion program gets besides a child's environment: every mapped
// drive's directory, the password step, the settings directory and the
// cursor setting when they are set, and the descriptor of the pipe that
// holds its tail.
Environment companionVariables(const Machine& m, int tailFd);

}  // namespace kelvor
