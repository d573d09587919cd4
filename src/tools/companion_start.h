// What the three companion starts do first.
#pragma once
#include <string_view>

#include "session/kelvor.h"

namespace kelvor {

// Whether the companion's program is on the drive; when it is not, the
// error box has said so and the start goes no further.
bool companionPresent(Kelvor& k, std::string_view file);

}  // namespace kelvor
