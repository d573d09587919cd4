// kelvor-calc: the calculator box that Kelvor shows over its screen (F5).
// It draws nothing but its box and leaves the rest of the terminal alone.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>

#include "companions/calc/calc_screen.h"
#include "machine/host/host_backend.h"
#include "machine/machine.h"
#include "system/program_start.h"

namespace {

const char* const kHelp =
    "Usage: kelvor-calc\n"
    "       kelvor-calc --help | --version\n"
    "\n"
    "The pop-up calculator Kelvor shows with F5, as C:\\KELVOR\\CALC.EXE, on a\n"
    "terminal of 80 columns and 25 lines; it draws its box and nothing else.\n"
    "Esc closes it. See kelvor-calc(1).\n";

}  // namespace

int main(int argc, char** argv) {
  const char* first = argc == 2 ? argv[1] : nullptr;
  if (std::optional<int> answered = kelvor::helpOrVersion("kelvor-calc", KELVOR_VERSION, kHelp, first))
    return *answered;
  // The calculator takes no text from Kelvor; a descriptor handed to it all the same is not kept.
  kelvor::takeCompanionTail();
  const kelvor::DriveStart start = kelvor::terminalDrives("kelvor-calc");
  if (!start.refusal.empty()) return 1;
  try {
    kelvor::HostBackend backend(STDIN_FILENO, true);
    kelvor::Machine m(backend);
    m.drives = start.drives;
    try {
      kelvor::calc::runCalculatorBox(m, kelvor::calc::calcLook(m));
    } catch (const kelvor::Terminated&) {
    } catch (const kelvor::ProgramExit&) {
    }
    backend.restore();
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kelvor-calc: %s\n", e.what());
    return 1;
  }
}
