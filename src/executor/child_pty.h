// A child program in a pseudo-terminal: its output shown in page 0 above the
// reserved rows, the keys typed forwarded to it, the idle exit typed for it.
#pragma once
#include <optional>
#include <string>
#include "executor/command_interpreter.h"
#include "machine/machine.h"

namespace kelvor {

struct PtyOptions {
  int reservedRows = 0;  // bottom rows of page 0 the child does not get
  int idleTicks = 0;     // ticks without a key before "exit" and Enter are typed; 0 for none
};

struct PtyResult {
  int dosError = 0;  // the child could not be started
  int exitCode = 0;  // 0-255; 128 + the signal for a child killed by one
  int signal = 0;    // the signal that killed it; 0 when it exited
  bool idleFired = false;
};

// Starts the command in the current DOS directory with a child's
// environment (child_environment.h), and returns when it has ended. Nothing of it outlives the
// call, not even when the call ends by an exception. A companion program
// (docs/companions.md) gets `companionTail` on an inherited pipe named by
// KELVOR_TAIL_FD, never on its command line, starts over the screen as it is,
// and alone gets the variables of companionVariables.
PtyResult runInPty(Machine& m, const ChildCommand& c, const PtyOptions& o,
                   const std::optional<std::string>& companionTail = std::nullopt);

}  // namespace kelvor
