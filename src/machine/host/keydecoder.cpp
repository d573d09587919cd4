#include "machine/host/keydecoder.h"

#include <algorithm>
#include "machine/cp437.h"

namespace kelvor {

namespace {

constexpr char kEsc = '\x1b';
constexpr size_t kLongestSequence = 32;

// Noise: the bytes so far are an over-long sequence; the rest of it is dropped as it comes.
enum class Step { Key, Skip, More, Noise };
struct Result {
  Step step = Step::Skip;
  size_t used = 0;
  KeyCode key = 0;
};

Result more() { return {Step::More, 0, 0}; }
Result skip(size_t used) { return {Step::Skip, used, 0}; }
Result keyOf(KeyCode k, size_t used) { return k == 0 ? skip(used) : Result{Step::Key, used, k}; }
// An ESC whose sequence breaks off is the Esc key; what follows is typed on its own.
Result loneEsc() { return {Step::Key, 1, key::Esc}; }

struct Mods {
  bool shift = false, alt = false, ctrl = false;
};

// xterm's modifier parameter: 1 + (1 shift, 2 alt, 4 ctrl, 8 meta).
Mods modsFrom(int param, bool alt) {
  int bits = param >= 2 ? param - 1 : 0;
  return {(bits & 1) != 0, alt || (bits & 10) != 0, (bits & 4) != 0};
}

// The PC gives the cursor block keys a code of their own with Ctrl and with
// Alt; Shift leaves them alone.
struct Nav {
  KeyCode plain, ctrl, alt;
};
constexpr Nav kUp{key::Up, -141, -152}, kDown{key::Down, -145, -160}, kRight{key::Right, -116, -157},
    kLeft{key::Left, -115, -155}, kHome{key::Home, key::CtrlHome, -151}, kEnd{key::End, key::CtrlEnd, -159},
    kPgUp{key::PgUp, -132, -153}, kPgDn{key::PgDn, -118, -161}, kInsert{key::Insert, -146, -162},
    kDelete{key::Delete, -147, -163};

KeyCode nav(const Nav& n, Mods m) { return m.alt ? n.alt : m.ctrl ? n.ctrl : n.plain; }

// F1..F12; Alt wins over Ctrl, Ctrl over Shift, as the BIOS decides.
KeyCode fkey(int n, Mods m) {
  if (n >= 1 && n <= 10) return m.alt ? key::altF(n) : m.ctrl ? key::ctrlF(n) : m.shift ? key::shiftF(n) : key::f(n);
  int base = n == 11 ? 133 : 134;
  return static_cast<KeyCode>(-(base + (m.alt ? 6 : m.ctrl ? 4 : m.shift ? 2 : 0)));
}

// The number of a "CSI n ~" key.
KeyCode tildeKey(int n, Mods m) {
  Mods shifted = m;
  shifted.shift = true;
  switch (n) {
    case 1:
    case 7: return nav(kHome, m);
    case 2: return nav(kInsert, m);
    case 3: return nav(kDelete, m);
    case 4:
    case 8: return nav(kEnd, m);
    case 5: return nav(kPgUp, m);
    case 6: return nav(kPgDn, m);
    case 11:
    case 12:
    case 13:
    case 14:
    case 15: return fkey(n - 10, m);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21: return fkey(n - 11, m);
    case 23: return fkey(11, m);
    case 24: return fkey(12, m);
    // The Linux console's F13-F20 are its Shift-F1..Shift-F8.
    case 25:
    case 26: return fkey(n - 24, shifted);
    case 28:
    case 29: return fkey(n - 25, shifted);
    case 31:
    case 32:
    case 33:
    case 34: return fkey(n - 26, shifted);
    default: return 0;
  }
}

// A key reported by its character code with modifiers (modifyOtherKeys, CSI u).
KeyCode otherKey(int code, Mods m) {
  if (code == 13) return m.ctrl ? key::CtrlEnter : key::Enter;
  if (code == 9) return m.shift ? key::ShiftTab : key::Tab;
  if (code == 127 || code == 8) return m.ctrl ? key::CtrlBackspace : key::Backspace;
  if (code == 27) return key::Esc;
  if (m.ctrl && code >= 64 && code < 128) return static_cast<KeyCode>(code & 0x1f);
  if (code >= 32 && code < 127) return static_cast<KeyCode>(code);
  int c = code > 0 ? unicodeToCp437(static_cast<char32_t>(code)) : -1;
  return c >= 128 ? static_cast<KeyCode>(c) : KeyCode{0};
}

KeyCode csiFinal(char final, int p0, int p1, int p2, Mods m) {
  Mods shifted = m, ctrled = m;
  shifted.shift = true;
  ctrled.ctrl = true;
  switch (final) {
    case 'A': return nav(kUp, m);
    case 'B': return nav(kDown, m);
    case 'C': return nav(kRight, m);
    case 'D': return nav(kLeft, m);
    case 'H': return nav(kHome, m);
    case 'F': return nav(kEnd, m);
    case 'P':
    case 'Q':
    case 'R':
    case 'S': return fkey(final - 'P' + 1, m);
    case 'Z': return key::ShiftTab;
    case 'a': return nav(kUp, m);  // rxvt Shift-arrows
    case 'b': return nav(kDown, m);
    case 'c': return nav(kRight, m);
    case 'd': return nav(kLeft, m);
    case '~': return p0 == 27 ? otherKey(p2, modsFrom(p1, m.alt)) : tildeKey(p0, m);
    case '$': return tildeKey(p0, shifted);  // rxvt
    case '^': return tildeKey(p0, ctrled);
    case '@': ctrled.shift = true; return tildeKey(p0, ctrled);
    case 'u': return otherKey(p0, m);
    default: return 0;
  }
}

// s[i] is the first byte after "ESC [" (or "ESC ESC [" when alt).
Result csi(std::string_view s, size_t i, bool alt) {
  if (i >= s.size()) return more();
  if (s[i] == '[') {  // Linux console F1-F5
    if (i + 1 >= s.size()) return more();
    char c = s[i + 1];
    if (c >= 'A' && c <= 'E') return keyOf(fkey(c - 'A' + 1, modsFrom(1, alt)), i + 2);
    return c < 0x20 ? loneEsc() : skip(i + 2);
  }
  int params[3] = {-1, -1, -1};
  size_t count = 0;
  bool ignored = false;  // private marker or intermediate byte: not a key
  bool subParam = false;
  for (size_t j = i; j < s.size(); ++j) {
    unsigned char c = static_cast<unsigned char>(s[j]);
    if (c >= '0' && c <= '9') {
      if (!subParam && count < 3) {
        int sofar = params[count] < 0 ? 0 : params[count];
        params[count] = std::min(sofar * 10 + (c - '0'), 99999);
      }
    } else if (c == ';') {
      ++count;
      subParam = false;
    } else if (c == ':') {
      subParam = true;
    } else if (c == '$' && count > 0 && j - i <= kLongestSequence) {
      ignored = true;  // the answer about a mode, CSI mode;value $ y: rxvt's CSI n $ has one number
    } else if (c == '<' || c == '=' || c == '>' || c == '?' || (c >= 0x20 && c <= 0x2f && c != '$')) {
      ignored = true;
    } else if (c == '$' || (c >= 0x40 && c <= 0x7e)) {
      // Past the longest sequence the bytes are noise, whatever their end:
      // the same bytes in two reads are dropped the same way.
      if (ignored || j - i > kLongestSequence) return skip(j + 1);
      // A cursor position report (CSI row;col R) answers a question Kelvor
      // never asks: a program may have asked the terminal behind our back.
      // xterm's modified F3 is CSI 1;mod R, its modifier 2 to 16.
      if (c == 'R' && count > 0 && !(params[0] == 1 && params[1] >= 2 && params[1] <= 16)) return skip(j + 1);
      Mods m = modsFrom(params[1], alt);
      return keyOf(csiFinal(static_cast<char>(c), params[0], params[1], params[2], m), j + 1);
    } else {
      return j - i > kLongestSequence ? skip(j) : loneEsc();
    }
  }
  // A sequence that never ends is noise; what comes after it is typed.
  return s.size() - i > kLongestSequence ? Result{Step::Noise, s.size(), 0} : more();
}

// s[i] is the first byte after "ESC O".
Result ss3(std::string_view s, size_t i, bool alt) {
  int mod = 0;
  size_t j = i;
  for (; j < s.size() && s[j] >= '0' && s[j] <= '9'; ++j) mod = std::min(mod * 10 + (s[j] - '0'), 99);
  if (j >= s.size()) return more();
  char c = s[j];
  Mods m = modsFrom(mod, alt);
  Mods ctrled = m;
  ctrled.ctrl = true;
  static constexpr std::string_view kKeypad = "*+,-./0123456789";  // SS3 j..y
  switch (c) {
    case 'A': return keyOf(nav(kUp, m), j + 1);
    case 'B': return keyOf(nav(kDown, m), j + 1);
    case 'C': return keyOf(nav(kRight, m), j + 1);
    case 'D': return keyOf(nav(kLeft, m), j + 1);
    case 'H': return keyOf(nav(kHome, m), j + 1);
    case 'F': return keyOf(nav(kEnd, m), j + 1);
    case 'P':
    case 'Q':
    case 'R':
    case 'S': return keyOf(fkey(c - 'P' + 1, m), j + 1);
    case 'M': return keyOf(key::Enter, j + 1);
    case 'a': return keyOf(nav(kUp, ctrled), j + 1);  // rxvt Ctrl-arrows
    case 'b': return keyOf(nav(kDown, ctrled), j + 1);
    case 'c': return keyOf(nav(kRight, ctrled), j + 1);
    case 'd': return keyOf(nav(kLeft, ctrled), j + 1);
    default: break;
  }
  if (c >= 'j' && c <= 'y') return keyOf(static_cast<KeyCode>(kKeypad[c - 'j']), j + 1);
  if (c < 0x20 || c == 0x7f) return loneEsc();
  return skip(j + 1);
}

Result escape(std::string_view s) {
  if (s.size() < 2) return more();
  if (s[1] == '[') return csi(s, 2, false);
  if (s[1] == 'O') return ss3(s, 2, false);
  if (s[1] == kEsc) {  // rxvt sends Alt-<key> as ESC and the key's sequence
    if (s.size() < 3) return more();
    if (s[2] == '[') return csi(s, 3, true);
    if (s[2] == 'O') return ss3(s, 3, true);
  }
  return loneEsc();
}

size_t utf8Length(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

KeyCode textKey(char32_t cp) {
  int c = unicodeToCp437(cp);
  return c >= 128 ? static_cast<KeyCode>(c) : KeyCode{0};
}

Result decodeOne(std::string_view s, const KeyDecoder::Options& o) {
  unsigned char b = static_cast<unsigned char>(s[0]);
  if (b == 0x1b) return escape(s);
  if (b == o.erase) return keyOf(key::Backspace, 1);
  if (b == 8 || b == 127) return keyOf(key::CtrlBackspace, 1);
  if (b == 0) return keyOf(-3, 1);  // Ctrl-@, as the PC reports it
  if (b < 0x80) return keyOf(static_cast<KeyCode>(b), 1);
  if (!o.utf8) return keyOf(textKey(b), 1);
  size_t len = utf8Length(b);
  if (len == 0) return skip(1);
  for (size_t k = 1; k < len; ++k) {
    if (k >= s.size()) return more();
    if ((static_cast<unsigned char>(s[k]) & 0xC0) != 0x80) return skip(1);
  }
  size_t i = 0;
  char32_t cp = decodeUtf8(s.substr(0, len), i);
  return keyOf(textKey(cp), len);
}

}  // namespace

// Only ^H and DEL can be a Backspace key; an erase character of another
// kind (stty erase '#') leaves the usual DEL.
KeyDecoder::KeyDecoder(Options o) : options_(o) {
  if (options_.erase != 8) options_.erase = 127;
}

void KeyDecoder::feed(std::string_view bytes, std::vector<KeyCode>& out) {
  buf_.append(bytes);
  drain(out);
}

void KeyDecoder::drain(std::vector<KeyCode>& out) {
  size_t pos = 0;
  while (pos < buf_.size()) {
    if (noise_) {
      // The rest of an over-long sequence: its parameters, then its final byte.
      unsigned char c = static_cast<unsigned char>(buf_[pos]);
      if (c >= 0x20 && c <= 0x7e) {
        noise_ = !(c == '$' || c >= 0x40);
        ++pos;
        continue;
      }
      noise_ = false;
    }
    Result r = decodeOne(std::string_view(buf_).substr(pos), options_);
    if (r.step == Step::More) break;
    if (r.step == Step::Key) out.push_back(r.key);
    if (r.step == Step::Noise) noise_ = true;
    pos += r.used;
  }
  buf_.erase(0, pos);
}

void KeyDecoder::flush(std::vector<KeyCode>& out) {
  noise_ = false;  // the over-long sequence broke off: what comes next is typed
  while (!buf_.empty()) {
    if (buf_[0] == kEsc) out.push_back(key::Esc);  // an unfinished UTF-8 character is dropped
    buf_.erase(0, 1);
    drain(out);
  }
}

}  // namespace kelvor
