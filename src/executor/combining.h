// The code points libvterm 0.1.4 gives no width of their own: it puts them
// onto the glyph printed before them (Markus Kuhn's table of Unicode 5.0
// combining marks and format characters, with the Hangul medial vowels).
#pragma once
#include <cstdint>

namespace kelvor {

bool combiningMark(char32_t cp);

// Code points from U+00A0 up that libvterm 0.1.4 surely prints one column
// wide: Latin, Greek, Cyrillic and the like, punctuation, box drawing and
// blocks, no marks (some wide ones are left out with their neighbours).
bool singleWidth(char32_t cp);

// Both at once, for printed text.
enum class Printed : uint8_t { Mark, Single, Other };
Printed printedAs(char32_t cp);

}  // namespace kelvor
