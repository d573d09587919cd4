// The writer of KELVOR.CNF, beside its reader: the 23 items one per line, the
// master password scrambled with the installation's step.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include "session/kelvor.h"

namespace kelvor {

// The item as the reader gives it back: in double quotes when it holds no
// quote, else bare when that reads back the same. Nothing when neither form
// can hold it (a line end or an end-of-file mark inside, both a quote and a
// comma, longer than an item may be).
std::optional<std::string> configItemText(std::string_view text);
// Why the configuration cannot be written as it is; empty when it can.
std::string configProblem(const Config& c, int step);
// The 23 lines of the file; the configuration must have no problem.
std::vector<std::string> configLines(const Config& c, int step);
// Replaces C:\KELVOR\KELVOR.CNF whole (a new file renamed over the old),
// with the step of the machine's environment.
void writeConfigFile(Machine& m, const Config& c);

}  // namespace kelvor
