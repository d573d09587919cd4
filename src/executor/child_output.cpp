#include "executor/child_output.h"

#include <algorithm>

namespace kelvor {

namespace {

// The length of the UTF-8 character a lead byte begins; 1 for ASCII, 0 for
// a byte that begins none.
size_t charLength(unsigned char c) {
  if (c < 0x80) return 1;
  if (c >= 0xC2 && c <= 0xDF) return 2;
  if (c >= 0xE0 && c <= 0xEF) return 3;
  if (c >= 0xF0 && c <= 0xF4) return 4;
  return 0;
}

bool continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

size_t completeLength(std::string_view b) {
  for (size_t back = 1; back <= 4 && back <= b.size(); ++back) {
    char c = b[b.size() - back];
    if (continuation(c)) continue;
    return charLength(static_cast<unsigned char>(c)) > back ? b.size() - back : b.size();
  }
  return b.size();
}

std::string_view repaired(std::string_view b, std::string& store) {
  auto wellFormed = [&](size_t at, size_t& len) {
    len = charLength(static_cast<unsigned char>(b[at]));
    if (len == 0 || at + len > b.size()) return false;
    for (size_t k = 1; k < len; ++k)
      if (!continuation(b[at + k])) return false;
    return true;
  };
  auto c1 = [&](size_t at) { return b[at] == '\xC2' && static_cast<unsigned char>(b[at + 1]) < 0xA0; };
  size_t i = 0, len = 1;
  while (i < b.size() && wellFormed(i, len) && !(len == 2 && c1(i))) i += len;
  if (i == b.size()) return b;
  store.assign(b.substr(0, i));
  while (i < b.size()) {
    if (!wellFormed(i, len)) {
      store.append("\xEF\xBF\xBD");
      len = 1;
    } else if (len == 2 && c1(i)) {
      store += '\x1b';
      store += static_cast<char>(static_cast<unsigned char>(b[i + 1]) - 0x40);
    } else {
      store.append(b.substr(i, len));
    }
    i += len;
  }
  return store;
}

bool OutputScanner::step(unsigned char b) {
  if (b == 0x18 || b == 0x1A) {  // CAN and SUB end whatever sequence runs
    state = State::Ground;
    utf8Left = 0;
    unsure = false;
    return false;
  }
  if (utf8Left > 0) {
    if ((b & 0xC0) == 0x80) {
      --utf8Left;
      return false;
    }
    utf8Left = 0;  // cannot happen after repair: the byte starts afresh
  }
  auto shift = [this](unsigned char c) {
    if (c == 0x0E) sets.gl = 1;  // SO
    if (c == 0x0F) sets.gl = 0;  // SI
    return false;
  };
  auto escape = [this] {
    state = State::Esc;
    inter = 0;
    return false;
  };
  switch (state) {
    case State::Ground:
      if (b == 0x1B) return escape();
      shift(b);
      if (b >= 0x20 && b != 0x7F) singleShift = false;
      if (b >= 0xC2 && b <= 0xF4) utf8Left = b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
      return false;
    case State::Esc:
    case State::EscInter:
      if (b == 0x1B) return escape();
      if (b < 0x20) return shift(b);  // controls run in the middle of a sequence
      if (b >= 0x7F) {
        unsure = true;
        state = State::Ground;
        return false;
      }
      if (b <= 0x2F) {
        if (state == State::Esc) inter = static_cast<char>(b);
        state = State::EscInter;
        return false;
      }
      // libvterm starts a CSI, an OSC or a DCS on these finals even after an
      // intermediate byte; a CSI with one is not followed here.
      if (state == State::EscInter && b != '[' && b != ']' && b != 'P') {
        state = State::Ground;
        if (inter == '#') {
          if (b == '3' || b == '4' || b == '6') odd = true;  // double-width lines
          return false;
        }
        static constexpr std::string_view k94 = "()*+", k96 = "-./";
        if (size_t g = k94.find(inter); g != std::string_view::npos) sets.plain[g] = b == 'B';
        if (size_t g = k96.find(inter); g != std::string_view::npos) sets.plain[g + 1] = false;
        return false;
      }
      if (state == State::EscInter && b == '[') unsure = true;
      state = State::Ground;
      switch (b) {
        case '[':
          state = State::Csi;
          priv = digits = false;
          params[0] = 0;
          count = 1;
          inter = 0;
          return false;
        case ']': case 'P': case 'X': case '^': case '_':
          state = State::Str;
          osc = b == ']';
          return false;
        case 'N': case 'O': singleShift = true; return false;
        case 'n': sets.gl = 2; return false;
        case 'o': sets.gl = 3; return false;
        case '7': saved = sets; return false;
        case '8': restore(); return false;
        case 'c': reset(); return false;
        default: return false;
      }
    case State::Csi: {
      if (b == 0x1B) return escape();
      if (b < 0x20) return shift(b);
      if (b == 0x7F) return false;
      if (b >= 0x80) {
        unsure = true;
        state = State::Ground;
        return false;
      }
      if (b >= '<' && b <= '?') {
        if (count > 1 || digits || inter) unsure = true;  // a marker only leads
        priv = true;
      } else if (b >= '0' && b <= '9') {
        digits = true;
        if (count <= kParams) params[count - 1] = std::min(params[count - 1] * 10 + (b - '0'), 9999);
      } else if (b == ';' || b == ':') {
        if (++count <= kParams) params[count - 1] = 0;
      } else if (b <= 0x2F) {
        inter = static_cast<char>(b);
      } else {
        state = State::Ground;
        return csiEnd(b);
      }
      return false;
    }
    case State::Str:
      if (b == 0x0E || b == 0x0F) unsure = true;  // whether a string runs them is not known here
      if (b == 0x1B) {
        state = State::StrEsc;
      } else if (b == 0x07 && osc) {
        state = State::Ground;
      }
      return false;
    case State::StrEsc:
      if (b != '\\') unsure = true;
      state = State::Ground;
      return false;
  }
  return false;
}

bool OutputScanner::csiEnd(unsigned char final) {
  if (inter != 0) return false;
  for (int i = 0; i < std::min(count, kParams); ++i) {
    int p = params[i];
    if (!priv && p == 4 && (final == 'h' || final == 'l')) insert = final == 'h';
    if (priv && final == 'h' && (p == 6 || p == 69)) odd = true;  // origin mode, left and right margins
    if (priv && (p == 1048 || p == 1049)) {
      if (final == 'h') saved = sets;
      if (final == 'l') restore();
    }
  }
  if (!priv && final == 's') saved = sets;
  if (!priv && final == 'u') restore();
  return !priv && final == 'b';
}

}  // namespace kelvor
