// The swap-and-run executor: runs a child program while this program's state
// waits in expanded memory or in a swap file, with reserved rows and an idle exit.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include "executor/instance_file.h"
#include "machine/machine.h"

namespace kelvor {

// Status numbers of runSwapped.
namespace execstatus {
constexpr int Ran = 0, BadName = 11, NotStarted = -4, EmsFailed = -2, SwapShort = 10, IdleExit = -5;
}

// Statuses of an image that could not be written to the swap file: the child never started.
inline bool swapWriteFailed(int status) { return status == execstatus::SwapShort || status > 256; }

// How a child ended: its exit status, or the signal that killed it.
struct ChildEnd {
  int code = 0;    // 0-255; 128 + the signal for a child killed by one
  int signal = 0;  // 0 when it exited
};

struct Executor {
  bool started = false;  // the executor's start-up has run
  // Run options: they hold for the next run only.
  bool avoidEms = false;
  int reservedRows = 0;
  int idleTicks = 0;
  // The swap file opened for the next run (full DOS name; empty for none)
  // and its handle, from openSwapFile until the image is written.
  // The name is this Kelvor's own among those sharing the drive: the one
  // asked for, or a numbered one while another holds it (instance_file.h);
  // swapHeld holds it from openSwapFile until the image is back and the file
  // gone. swapHandle is swapHeld.lock itself, not a copy: a copy would hold
  // the lock as well, in every fork that kept it.
  std::string swapFile;
  int swapHandle = -1;
  HeldFile swapHeld;
  // Expanded memory as found at start-up (KELVOR_EMS_PAGES gives pages).
  int emsTotalPages = 0;
  int emsFreePages = 0;
  int exitCode = 0;    // of the last child that ran
  int exitSignal = 0;  // the signal that ended it, 0 when it exited
};

void executorStartUp(Machine& m, Executor& e);
// 0 when expanded memory can hold the image, 1 otherwise.
int checkExpandedMemory(const Executor& e);
void avoidExpandedMemory(Executor& e);
int openSwapFile(Machine& m, Executor& e, std::string_view name);
void setReservedLines(Executor& e, int rows);
void setIdleExit(Executor& e, int ticks);
// programName: a DOS path; commandTail: length byte, text, carriage return.
// Returns the status; the child's exit code goes to e.exitCode, the signal
// that ended it to e.exitSignal.
int runSwapped(Machine& m, Executor& e, std::string_view programName, std::string_view commandTail);
// Runs a one-line command through the command interpreter while this program
// stays in memory: the whole screen, no reserved rows, no idle exit.
// 0, or the DOS error of a start that failed. A companion program gets
// `companionTail`: the text after its control bytes, handed over on a pipe
// and not on its command line (docs/companions.md). `ended`, when given,
// learns how the program ended (left alone when none started).
int runCommandLine(Machine& m, std::string_view line, const std::optional<std::string>& companionTail = std::nullopt,
                   ChildEnd* ended = nullptr);
// The DOS command-tail form of a text: length byte, text, carriage return.
std::string commandTailOf(std::string_view text);

}  // namespace kelvor
