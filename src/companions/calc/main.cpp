// kelvor-calc: the calculator box that Kelvor shows over its screen (F5).
// It draws nothing but its box and leaves the rest of the terminal alone.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "app/program_start.h"
#include "companions/calc/calc_screen.h"
#include "machine/host/host_backend.h"
#include "machine/machine.h"

int main() {
  // The calculator takes no text from Kelvor; a descriptor handed to it all the same is not kept.
  kelvor::takeCompanionTail();
  const kelvor::DriveStart start = kelvor::programDrives("kelvor-calc");
  if (!start.refusal.empty()) return 1;
  if (!::isatty(STDIN_FILENO)) {
    std::fputs("kelvor-calc: needs a terminal\n", stderr);
    return 1;
  }
  try {
    kelvor::HostBackend backend(STDIN_FILENO, true);
    kelvor::Machine m(backend);
    m.drives = start.drives;
    try {
      kelvor::runCalculatorBox(m, kelvor::calcLook(m));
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
