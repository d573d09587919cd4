// A picture of the text screen: page 0 as an SVG image in the 16 colours of a
// colour VGA, each cell's code page 437 glyph as Unicode text.
#pragma once
#include <string>

#include "machine/video.h"

namespace kelvor {

// Pure and deterministic: the same screen always gives the same bytes, so a
// stored picture can be compared with a fresh one. Blinking text is drawn
// steady; the cursor is drawn when its shape shows it.
std::string screenSvg(const Video& v);

}  // namespace kelvor
