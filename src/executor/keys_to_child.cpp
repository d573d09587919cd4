#include "executor/keys_to_child.h"

#include "machine/cp437.h"

namespace kelvor {

namespace {

struct Extended {
  KeyCode code;
  VTermKey key;
  VTermModifier mod;
};

constexpr VTermModifier kNone = VTERM_MOD_NONE, kShift = VTERM_MOD_SHIFT, kCtrl = VTERM_MOD_CTRL, kAlt = VTERM_MOD_ALT;

// The cursor block with Ctrl and Alt, as the PC numbers them.
// clang-format off
constexpr Extended kCursorKeys[] = {
    {key::Up, VTERM_KEY_UP, kNone},        {-141, VTERM_KEY_UP, kCtrl},        {-152, VTERM_KEY_UP, kAlt},
    {key::Down, VTERM_KEY_DOWN, kNone},    {-145, VTERM_KEY_DOWN, kCtrl},      {-160, VTERM_KEY_DOWN, kAlt},
    {key::Left, VTERM_KEY_LEFT, kNone},    {-115, VTERM_KEY_LEFT, kCtrl},      {-155, VTERM_KEY_LEFT, kAlt},
    {key::Right, VTERM_KEY_RIGHT, kNone},  {-116, VTERM_KEY_RIGHT, kCtrl},     {-157, VTERM_KEY_RIGHT, kAlt},
    {key::Home, VTERM_KEY_HOME, kNone},    {key::CtrlHome, VTERM_KEY_HOME, kCtrl}, {-151, VTERM_KEY_HOME, kAlt},
    {key::End, VTERM_KEY_END, kNone},      {key::CtrlEnd, VTERM_KEY_END, kCtrl},   {-159, VTERM_KEY_END, kAlt},
    {key::PgUp, VTERM_KEY_PAGEUP, kNone},  {-132, VTERM_KEY_PAGEUP, kCtrl},    {-153, VTERM_KEY_PAGEUP, kAlt},
    {key::PgDn, VTERM_KEY_PAGEDOWN, kNone}, {-118, VTERM_KEY_PAGEDOWN, kCtrl}, {-161, VTERM_KEY_PAGEDOWN, kAlt},
    {key::Insert, VTERM_KEY_INS, kNone},   {-146, VTERM_KEY_INS, kCtrl},       {-162, VTERM_KEY_INS, kAlt},
    {key::Delete, VTERM_KEY_DEL, kNone},   {-147, VTERM_KEY_DEL, kCtrl},       {-163, VTERM_KEY_DEL, kAlt},
    {key::ShiftTab, VTERM_KEY_TAB, kShift},
};
// clang-format on

// F1-F10 plain, shifted, with Ctrl and with Alt; F11 and F12 in the same four forms.
bool functionKey(KeyCode k, int& n, VTermModifier& mod) {
  int c = -k;
  if (c >= 59 && c <= 68) return n = c - 58, mod = kNone, true;
  if (c >= 84 && c <= 93) return n = c - 83, mod = kShift, true;
  if (c >= 94 && c <= 103) return n = c - 93, mod = kCtrl, true;
  if (c >= 104 && c <= 113) return n = c - 103, mod = kAlt, true;
  if (c >= 133 && c <= 140) {
    n = 11 + (c - 133) % 2;
    static constexpr VTermModifier kMods[] = {kNone, kShift, kCtrl, kAlt};
    mod = kMods[(c - 133) / 2];
    return true;
  }
  return false;
}

}  // namespace

void sendKey(VTerm* vt, KeyCode k) {
  if (k > 0) {
    switch (k) {
      case key::Enter: return vterm_keyboard_key(vt, VTERM_KEY_ENTER, kNone);
      case key::Tab: return vterm_keyboard_key(vt, VTERM_KEY_TAB, kNone);
      case key::Backspace: return vterm_keyboard_key(vt, VTERM_KEY_BACKSPACE, kNone);
      case key::Esc: return vterm_keyboard_key(vt, VTERM_KEY_ESCAPE, kNone);
      case key::CtrlBackspace: return vterm_keyboard_unichar(vt, 8, kNone);  // ^H, as terminals send it
      default: break;
    }
    uint32_t cp = k < 128 ? static_cast<uint32_t>(k) : cp437ToUnicode(static_cast<uint8_t>(k));
    return vterm_keyboard_unichar(vt, cp, kNone);
  }
  if (k == -3) return vterm_keyboard_unichar(vt, 0, kNone);  // Ctrl-@: the NUL byte
  for (const Extended& e : kCursorKeys)
    if (e.code == k) return vterm_keyboard_key(vt, e.key, e.mod);
  int n = 0;
  VTermModifier mod = kNone;
  if (functionKey(k, n, mod)) return vterm_keyboard_key(vt, static_cast<VTermKey>(VTERM_KEY_FUNCTION(n)), mod);
  // Other extended keys (Alt with a letter and the like) have no terminal form here.
}

}  // namespace kelvor
