#include "machine/host/glyphs.h"

#include <climits>
#include <cwchar>
#include <string_view>

#include "machine/cp437.h"

namespace kelvor {

namespace {

// The box-drawing codes 179-218 by the directions their lines go.
constexpr int U = 1, D = 2, L = 4, R = 8;
// clang-format off
constexpr int kLines[40] = {U | D,     U | D | L, U | D | L, U | D | L, D | L,     D | L,     U | D | L, U | D,
                            D | L,     U | L,     U | L,     U | L,     D | L,     U | R,     U | L | R, D | L | R,
                            U | D | R, L | R,     U | D | L | R, U | D | R, U | D | R, U | R, D | R, U | L | R,
                            D | L | R, U | D | R, L | R,     U | D | L | R, U | L | R, U | L | R, D | L | R, D | L | R,
                            U | R,     U | R,     D | R,     D | R,     U | D | L | R, U | D | L | R, U | L, D | R};
// clang-format on

int lineDirections(uint8_t code) { return code >= 179 && code <= 218 ? kLines[code - 179] : 0; }

// Double and mixed lines share the single-line shapes, as only directions count: 196 and 205 both
// give L | R, hence WACS_HLINE. The default takes the crossings, where all four bits are set.
const cchar_t* lineAcs(int dirs) {
  switch (dirs) {
    case U | D: return WACS_VLINE;
    case L | R: return WACS_HLINE;
    case D | R: return WACS_ULCORNER;
    case D | L: return WACS_URCORNER;
    case U | R: return WACS_LLCORNER;
    case U | L: return WACS_LRCORNER;
    case U | D | R: return WACS_LTEE;
    case U | D | L: return WACS_RTEE;
    case D | L | R: return WACS_TTEE;
    case U | L | R: return WACS_BTEE;
    default: return WACS_PLUS;
  }
}

// Shapes every terminal's line-drawing set has.
const cchar_t* graphicAcs(uint8_t code) {
  // Zero means "not a line": no entry of kLines is zero, so codes 179-218 all return here.
  if (int dirs = lineDirections(code)) return lineAcs(dirs);
  switch (code) {
    case 176:
    case 177:
    case 178: return WACS_CKBOARD;
    case 219:
    case 220:
    case 221:
    case 222:
    case 223:
    case 254: return WACS_BLOCK;
    case 16:
    case 26: return WACS_RARROW;
    case 17:
    case 27: return WACS_LARROW;
    case 24:
    case 30: return WACS_UARROW;
    case 25:
    case 31: return WACS_DARROW;
    default: return nullptr;
  }
}

// Symbols the line-drawing set has, used where the locale lacks them.
const cchar_t* symbolAcs(uint8_t code) {
  switch (code) {
    case 4: return WACS_DIAMOND;
    case 7:
    case 249:
    case 250: return WACS_BULLET;
    case 156: return WACS_STERLING;
    case 227: return WACS_PI;
    case 241: return WACS_PLMINUS;
    case 242: return WACS_GEQUAL;
    case 243: return WACS_LEQUAL;
    case 248: return WACS_DEGREE;
    default: return nullptr;
  }
}

// Keeps only the first wide character and the A_ALTCHARSET bit, without which the terminal would
// print the shape's plain letter. The buffer starts zeroed, so a shape that yields no character
// becomes '?'.
Glyph fromAcs(const cchar_t* c) {
  wchar_t wch[CCHARW_MAX + 1] = {};
  attr_t attr = A_NORMAL;
  short pair = 0;
  getcchar(c, wch, &attr, &pair, nullptr);
  return Glyph{wch[0] ? wch[0] : L'?', attr & A_ALTCHARSET};
}

// The width must be exactly 1, or the character would shift the rest of its row.
bool localeHas(wchar_t wc) {
  char buf[MB_LEN_MAX];
  std::mbstate_t state{};
  return std::wcrtomb(buf, wc, &state) != static_cast<size_t>(-1) && wcwidth(wc) == 1;
}

}  // namespace

char asciiStandIn(uint8_t code) {
  static constexpr std::string_view kLow = " oo*****ooo*****><|!PS-|^v><L-^v";  // 0-31
  static constexpr std::string_view kHigh =
      "CueaaaaceeeiiiAAEaAooouuyOUcLYPfaiounNao?--?"
      "?!<>";                                                                   // 128-175
  static constexpr std::string_view kTop = "aBGpSsutFTOd8fen=+><()/~o..vn2# ";  // 224-255
  static_assert(kLow.size() == 32 && kHigh.size() == 48 && kTop.size() == 32);
  if (code < 32) return kLow[code];
  if (code == 127) return '^';
  if (code < 128) return static_cast<char>(code);
  if (code < 176) return kHigh[code - 128];
  if (code < 179) return '#';
  // Code 179 gives '|', 196 gives '-', and corners, tees and crossings such as 218 give '+'.
  if (int dirs = lineDirections(code)) return dirs == (U | D) ? '|' : dirs == (L | R) ? '-' : '+';
  if (code < 224) return '#';
  return kTop[code - 224];
}

std::array<Glyph, 256> glyphTable(bool utf8) {
  std::array<Glyph, 256> t{};
  for (int i = 0; i < 256; ++i) {
    auto code = static_cast<uint8_t>(i);
    auto wc = static_cast<wchar_t>(code == 0 ? U' ' : cp437ToUnicode(code));
    // A character that fails here for its width fails localeHas too, so under UTF-8 it falls to
    // symbolAcs or ASCII.
    if (utf8 && wcwidth(wc) == 1) {
      t[i] = Glyph{wc, A_NORMAL};
    } else if (const cchar_t* g = utf8 ? nullptr : graphicAcs(code)) {
      t[i] = fromAcs(g);
    } else if (localeHas(wc)) {
      t[i] = Glyph{wc, A_NORMAL};
    } else if (const cchar_t* s = symbolAcs(code)) {
      t[i] = fromAcs(s);
    } else {
      t[i] = Glyph{static_cast<wchar_t>(asciiStandIn(code)), A_NORMAL};
    }
  }
  return t;
}

}  // namespace kelvor
