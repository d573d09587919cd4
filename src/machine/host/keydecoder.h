// Turns the bytes a terminal sends into PC key codes.
//
// Understood: plain bytes and UTF-8 (or Latin-1) text, xterm's CSI and SS3
// sequences with modifiers (;2 shift, ;3 alt, ;5 ctrl, and their sums),
// tmux/screen (\e[1~ Home, \e[4~ End), the Linux console (\e[[A..\e[[E for
// F1-F5, \e[25~..\e[34~ for Shift-F1..F8), rxvt (\e[11~ F1, \e[7~ Home,
// $ ^ @ finals for shift/ctrl, \e\e prefix for alt), xterm's
// modifyOtherKeys (\e[27;m;c~) and CSI-u key reports. Sequences it does not
// know (mouse, focus, replies) are swallowed whole, never typed as text.
//
// Backspace: the byte the terminal's own Backspace key sends (the tty's
// erase character, DEL 127 on nearly every terminal, ^H 8 on a few) becomes
// Backspace (8); the other of the two becomes Ctrl-Backspace (127), which is
// what Ctrl-Backspace sends wherever Backspace sends DEL (xterm, VTE, tmux).
//
// Enter sends CR: 13 is Enter, LF (Ctrl-J, and Ctrl-Enter on most terminals
// that tell it apart at all) is Ctrl-Enter (10), as on the PC.
//
// Alt with a letter (ESC and the letter) is Esc followed by the letter: no
// screen of the system uses the PC's Alt-letter codes, and a quick Esc stays Esc.
//
// Text characters that code page 437 has become their code (128-255);
// others, and glyphs of the control range, are dropped.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>
#include "machine/keys.h"
#include "machine/timebase.h"

namespace kelvor {

class KeyDecoder {
 public:
  struct Options {
    uint8_t erase = 127;  // what the Backspace key sends
    bool utf8 = true;     // false: bytes 128-255 are Latin-1 characters
  };
  // How long a lone ESC waits for the rest of a sequence before it is Esc.
  static constexpr Micros kEscWait = 50'000;

  KeyDecoder() = default;
  explicit KeyDecoder(Options o);

  // Decodes every complete key in `bytes`; an incomplete sequence at the
  // end stays pending until more bytes come or flush() is called.
  void feed(std::string_view bytes, std::vector<KeyCode>& out);
  bool pending() const { return !buf_.empty() || noise_; }
  // Nothing more came in time: a pending ESC is the Esc key, the rest is
  // decoded on its own.
  void flush(std::vector<KeyCode>& out);

 private:
  void drain(std::vector<KeyCode>& out);
  Options options_;
  std::string buf_;
  bool noise_ = false;  // inside an over-long sequence that came in an earlier read
};

}  // namespace kelvor
