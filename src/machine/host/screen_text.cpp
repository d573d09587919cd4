/*
 * Reads page 0 a cell at a time into one string, ignoring the attributes.
 */
#include "machine/host/screen_text.h"

#include "machine/cp437.h"
#include "machine/host/glyphs.h"

namespace kelvor {

std::string screenText(const Video& v, bool utf8) {
  std::string out;
  int last = v.col == 0 ? v.row - 1 : v.row;
  for (int r = 0; r <= last && r < kRows; ++r) {
    std::string line;
    for (int c = 0; c < kCols; ++c) {
      uint8_t ch = v.at(0, r, c).ch;
      if (utf8) {
        appendUtf8(line, ch == 0 ? U' ' : cp437ToUnicode(ch));
      } else {
        line += asciiStandIn(ch);
      }
    }
    // On an all-blank row the search gives npos, and npos + 1 wraps to 0: the whole line goes.
    line.erase(line.find_last_not_of(' ') + 1);
    out += line;
    out += '\n';
  }
  return out;
}

}  // namespace kelvor
