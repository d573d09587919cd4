// The screen as plain text, for the terminal once the program has ended.
#pragma once
#include <string>

#include "machine/video.h"

namespace kelvor {

// Rows of page 0 from the top down to the cursor's row (that row only when
// something stands before the cursor), one line each, blanks at their ends
// left off: what stays visible after the program, as at a DOS prompt.
// Glyphs in UTF-8, or as ASCII look-alikes.
std::string screenText(const Video& v, bool utf8);

}  // namespace kelvor
