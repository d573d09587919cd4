// Runs the whole of Kelvor on a machine, host or simulated.
#pragma once
#include <string>
#include "machine/machine.h"
#include "system/syslog_sink.h"

namespace kelvor {

struct RunResult {
  int exitCode = 0;
  std::string message;  // the platform's message on a fatal end, shown on the way out
};

// `syslog` says whether the records also go to syslog (by default they do
// not); with `live` this Kelvor shows its state and screen to the
// administrator and takes a logoff (app/live_board.h).
RunResult runKelvor(Machine& m, const SyslogSettings& syslog = {}, bool live = false);

}  // namespace kelvor
