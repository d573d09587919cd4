#include "app/run.h"

#include "session/config.h"
#include "tools/help.h"

namespace kelvor {

namespace {
void wireHooks(Kelvor& k) {
  k.hooks.showHelp = showHelp;
}
}  // namespace

RunResult runKelvor(Machine& m) {
  Kelvor k(m);
  wireHooks(k);
  try {
    runFlow(k);
  } catch (const ProgramExit& e) {
    stopMainClock(k);
    return RunResult{e.code, e.message};
  } catch (const Terminated& t) {
    stopMainClock(k);
    return RunResult{128 + t.signal, ""};
  }
  return RunResult{};
}

}  // namespace kelvor
