// The writer of DATES.LOG: two dates, each on a line ended by CR LF,
// replaced whole.
#pragma once
#include <string_view>
#include "machine/machine.h"

namespace kelvor {

void writeDatesFile(Machine& m, std::string_view lastEventDate, std::string_view lastPurgeDate);

}  // namespace kelvor
