// The monthly log purge: at the first session start of a month the logs
// become the .OLD files and start again empty.
#pragma once
#include <string_view>
#include "session/kelvor.h"

namespace kelvor {

// A purge falls due when the months (the first two characters) differ; the
// year is not compared.
bool purgeDue(std::string_view lastPurgeDate, std::string_view today);
// Purges when one of the four switches is "Y" and the purge is still due.
void purgeLogs(Kelvor& k);

}  // namespace kelvor
