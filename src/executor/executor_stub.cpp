/*
 * Records run options and a swap file name in the Executor but starts no child: both run calls
 * answer 2 at once.
 */
#include "executor/executor.h"

// Stand-ins until the executor is built: nothing can be run yet.
namespace kelvor {

void executorStartUp(Machine&, Executor& e) { e.started = true; }
int checkExpandedMemory(const Executor&) { return 1; }
void avoidExpandedMemory(Executor& e) { e.avoidEms = true; }
int openSwapFile(Machine&, Executor& e, std::string_view name) {
  // Only the name is kept; no file is made and swapHandle is left as it was.
  e.swapFile = std::string(name);
  return 0;
}
void setReservedLines(Executor& e, int rows) { e.reservedRows = rows; }
void setIdleExit(Executor& e, int ticks) { e.idleTicks = ticks; }
int runSwapped(Machine&, Executor& e, std::string_view, std::string_view) {
  e = Executor{e.started, false, 0, 0, "", e.emsTotalPages, e.emsFreePages, e.exitCode};
  return 2;
}
int runCommandLine(Machine&, std::string_view) { return 2; }
std::string commandTailOf(std::string_view text) {
  // The length byte leaves out the carriage return: "/c" gives 2, '/', 'c', 13.
  std::string t(1, static_cast<char>(text.size()));
  return t + std::string(text) + "\r";
}

}  // namespace kelvor
