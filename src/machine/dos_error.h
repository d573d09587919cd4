// The DOS error number that stands for a Linux errno.
#pragma once

namespace kelvor {

int dosErrorOf(int err);

}  // namespace kelvor
