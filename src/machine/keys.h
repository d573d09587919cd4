// Key codes: the character code of an ordinary key, minus the scan code of an extended key.
#pragma once
#include <cstdint>

namespace kelvor {

using KeyCode = int16_t;

namespace key {
// clang-format off
constexpr KeyCode CtrlA = 1, CtrlG = 7, Backspace = 8, Tab = 9, CtrlEnter = 10, Enter = 13, Esc = 27,
                  Space = 32, CtrlBackspace = 127;
constexpr KeyCode ShiftTab = -15, Home = -71, Up = -72, PgUp = -73, Left = -75, Right = -77, End = -79,
                  Down = -80, PgDn = -81, Insert = -82, Delete = -83, CtrlEnd = -117, CtrlHome = -119;
constexpr KeyCode F1 = -59, F2 = -60, F3 = -61, F4 = -62, F5 = -63, F6 = -64, F7 = -65, F8 = -66, F9 = -67,
                  F10 = -68;
constexpr KeyCode f(int n) { return static_cast<KeyCode>(-58 - n); }           // F1..F10
constexpr KeyCode shiftF(int n) { return static_cast<KeyCode>(-83 - n); }      // -84..-93
constexpr KeyCode ctrlF(int n) { return static_cast<KeyCode>(-93 - n); }       // -94..-103
constexpr KeyCode altF(int n) { return static_cast<KeyCode>(-103 - n); }       // -104..-113
// clang-format on
}  // namespace key

constexpr bool isExtended(KeyCode k) { return k <= 0; }
constexpr uint8_t scanCode(KeyCode k) { return static_cast<uint8_t>(-k); }

}  // namespace kelvor
