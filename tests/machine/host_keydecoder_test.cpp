/*
 * Checks that the bytes terminals send come out as the PC key codes the machine works with. One
 * table of byte strings and expected keys is decoded twice, whole and then byte by byte, because
 * the result must not depend on how reads happen to split the input. The decoder holds unfinished
 * input between calls to feed, and flush settles whatever is left, so a round ends with flush
 * before its keys are compared. Further tests look at that waiting state, at over-long sequences
 * and at the options for the erase character and the character set.
 */
#include "machine/host/keydecoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelvor {
namespace {

using Keys = std::vector<KeyCode>;

// A new decoder for each call keeps unfinished bytes of one case out of the next. Without the
// flush a lone ESC would give no key, since it could still be the start of a sequence.
Keys decode(std::string_view bytes, KeyDecoder::Options o = {}) {
  KeyDecoder d(o);
  Keys out;
  d.feed(bytes, out);
  d.flush(out);
  return out;
}

// The bytes are a std::string so that a case can hold a zero byte, as the Ctrl-@ one does; a plain
// literal would end there.
struct Case {
  const char* what;
  std::string bytes;
  Keys keys;
};

// What real terminals send, and the PC key each must be.
const Case kCases[] = {
    // plain bytes
    {"text", "aZ9 ", {'a', 'Z', '9', ' '}},
    {"Enter sends CR", "\r", {key::Enter}},
    {"LF is Ctrl-Enter", "\n", {key::CtrlEnter}},
    {"Tab", "\t", {key::Tab}},
    {"DEL is Backspace", "\x7f", {key::Backspace}},
    {"^H is Ctrl-Backspace", "\x08", {key::CtrlBackspace}},
    {"Ctrl-C, Ctrl-Z, Ctrl-\\ are keys", "\x03\x1a\x1c", {3, 26, 28}},
    {"Ctrl-S, Ctrl-Q are keys", "\x13\x11", {19, 17}},
    {"Ctrl-@ as on the PC", std::string(1, '\0'), {-3}},
    // xterm
    {"arrows", "\x1b[A\x1b[B\x1b[C\x1b[D", {key::Up, key::Down, key::Right, key::Left}},
    {"application arrows", "\x1bOA\x1bOB\x1bOC\x1bOD", {key::Up, key::Down, key::Right, key::Left}},
    {"Home End", "\x1b[H\x1b[F\x1bOH\x1bOF", {key::Home, key::End, key::Home, key::End}},
    {"Ctrl-Home Ctrl-End", "\x1b[1;5H\x1b[1;5F", {key::CtrlHome, key::CtrlEnd}},
    {"Shift-arrow is the arrow", "\x1b[1;2A", {key::Up}},
    {"Ctrl-arrows, Alt-arrows", "\x1b[1;5D\x1b[1;5C\x1b[1;3A", {-115, -116, -152}},
    {"edit keys", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {key::Insert, key::Delete, key::PgUp, key::PgDn}},
    {"F1-F4", "\x1bOP\x1bOQ\x1bOR\x1bOS", {key::F1, key::F2, key::F3, key::F4}},
    {"F5-F10",
     "\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~",
     {key::F5, key::F6, key::F7, key::F8, key::F9, key::F10}},
    {"F11 F12", "\x1b[23~\x1b[24~", {-133, -134}},
    {"Shift-F1 Shift-F10", "\x1b[1;2P\x1b[21;2~", {key::shiftF(1), key::shiftF(10)}},
    {"Ctrl-F1 Ctrl-F10", "\x1b[1;5P\x1b[21;5~", {key::ctrlF(1), key::ctrlF(10)}},
    {"Alt-F1 Alt-F10", "\x1b[1;3P\x1b[21;3~", {key::altF(1), key::altF(10)}},
    {"modified F3 in CSI",
     "\x1b[1;2R\x1b[1;5R\x1b[1;3R\x1b[1;16R",
     {key::shiftF(3), key::ctrlF(3), key::altF(3), key::altF(3)}},
    {"Ctrl-Alt-F5 counts as Alt", "\x1b[15;7~", {key::altF(5)}},
    {"old xterm SS3 modifier", "\x1bO2P\x1bO5Q", {key::shiftF(1), key::ctrlF(2)}},
    {"Shift-Tab", "\x1b[Z", {key::ShiftTab}},
    {"modifyOtherKeys Ctrl-Enter", "\x1b[27;5;13~", {key::CtrlEnter}},
    {"CSI-u keys", "\x1b[13;5u\x1b[9;2u\x1b[127;5u\x1b[97;5u", {key::CtrlEnter, key::ShiftTab, key::CtrlBackspace, 1}},
    {"keypad in application mode", "\x1bOM\x1bOp\x1bOy\x1bOk", {key::Enter, '0', '9', '+'}},
    // tmux and screen, the Linux console
    {"Home End as 1~ 4~", "\x1b[1~\x1b[4~", {key::Home, key::End}},
    {"console F1-F5", "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E", {key::F1, key::F2, key::F3, key::F4, key::F5}},
    {"console Shift-F1..F8",
     "\x1b[25~\x1b[26~\x1b[28~\x1b[29~\x1b[31~\x1b[34~",
     {key::shiftF(1), key::shiftF(2), key::shiftF(3), key::shiftF(4), key::shiftF(5), key::shiftF(8)}},
    // rxvt
    {"rxvt F1, Home, End", "\x1b[11~\x1b[7~\x1b[8~", {key::F1, key::Home, key::End}},
    {"rxvt Ctrl-F1, Shift-F2, Ctrl-Home", "\x1b[11^\x1b[12$\x1b[7^", {key::ctrlF(1), key::shiftF(2), key::CtrlHome}},
    {"rxvt Ctrl-arrows", "\x1bOa\x1bOd", {-141, -115}},
    {"rxvt Alt prefix", "\x1b\x1b[11~\x1b\x1b[A", {key::altF(1), -152}},
    // what is not a key
    {"mouse, focus and replies are swallowed", "\x1b[<0;10;5M\x1b[I\x1b[?1;2c\x1b[200~x", {'x'}},
    {"unknown tilde number", "\x1b[99~a", {'a'}},
    // A program can make the terminal answer; the answers are never keys.
    {"cursor position reports", "\x1b[1;1R\x1b[24;80R\x1b[3;1R\x1b[5;3R\x1b[1;17R\x1b[1;0Rx", {'x'}},
    {"answers about modes", "\x1b[13;0$y\x1b[4;2$y\x1b[2;1$yx", {'x'}},
    // text
    {"UTF-8 in code page 437", "\xc3\xa9\xc3\x87\xe2\x95\x90", {130, 128, 205}},
    {"UTF-8 outside code page 437 is dropped",
     "\xe2\x82\xac"
     "a",
     {'a'}},
    {"control-range glyphs are not typed", "\xe2\x98\xba\xe2\x8c\x82", {}},
    {"malformed UTF-8 is dropped",
     "\xc3"
     "a\xff",
     {'a'}},
    // Esc
    {"lone Esc", "\x1b", {key::Esc}},
    {"Esc Esc", "\x1b\x1b", {key::Esc, key::Esc}},
    {"Esc then a letter", "\x1bx", {key::Esc, 'x'}},
    {"Esc then Enter", "\x1b\r", {key::Esc, key::Enter}},
    {"a broken sequence gives Esc and the rest", "\x1b[1\r", {key::Esc, '[', '1', key::Enter}},
    // Past the longest sequence, in one read or in many, the rest of it up to
    // its final byte is dropped and the next key is typed.
    {"an over-long reply", "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28;29;30cx", {'x'}},
    {"an over-long key sequence is no key", "\x1b[" + std::string(40, '0') + "1Ax", {'x'}},
    {"an over-long answer about a mode ends at its $", "\x1b[1;" + std::string(40, '1') + "$yx", {'y', 'x'}},
    {"an over-long sequence broken by Enter", "\x1b[" + std::string(40, '1') + "\rx", {key::Enter, 'x'}},
};

// Modified keys carry 1 plus a sum of Shift 1, Alt 2 and Ctrl 4, so the 7 in "\x1b[15;7~" is Alt
// with Ctrl, and Alt wins. F3 shares its final R with cursor position reports: "\x1b[1;2R" must be
// Shift-F3, while "\x1b[1;1R", with no modifier, and "\x1b[1;17R", beyond the highest sum of 16,
// must give nothing.
TEST(KeyDecoder, DecodesWhatTerminalsSend) {
  for (const Case& c : kCases) EXPECT_EQ(decode(c.bytes), c.keys) << c.what;
}

TEST(KeyDecoder, SequencesSplitAcrossReadsStillDecode) {
  for (const Case& c : kCases) {
    // This leaves out only "Esc Esc"; the lone Esc is a single byte, which cannot be split, and
    // stays in.
    if (c.bytes.size() > 1 && c.bytes.back() == '\x1b') continue;  // a trailing ESC waits by design
    KeyDecoder d;
    Keys out;
    // The view covers one loop variable and is good for this call only, so the decoder must keep
    // its own copy of an unfinished sequence.
    for (char b : c.bytes) d.feed(std::string_view(&b, 1), out);
    d.flush(out);
    EXPECT_EQ(out, c.keys) << c.what;
  }
}

TEST(KeyDecoder, EscWaitsForTheRestOfASequence) {
  KeyDecoder d;
  Keys out;
  d.feed("\x1b", out);
  // No key yet, but pending() is true: that is how a caller learns that a flush is due if nothing
  // more arrives.
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(d.pending());
  d.feed("[", out);
  EXPECT_TRUE(d.pending());
  d.feed("A", out);
  EXPECT_EQ(out, Keys{key::Up});
  EXPECT_FALSE(d.pending());

  // feed and flush append to the list, so the Up key has to go before the next comparison.
  out.clear();
  d.feed("\x1b", out);
  d.flush(out);  // nothing more came in time
  EXPECT_EQ(out, Keys{key::Esc});
  EXPECT_FALSE(d.pending());
}

// These are the first two bytes of a three-byte character; a third, \x90, would make the double
// line that the table expects as 205. Unlike a waiting ESC, which flush turns into a key, half a
// character leaves nothing to type.
TEST(KeyDecoder, HalfACharacterWaitsAndIsDroppedOnFlush) {
  KeyDecoder d;
  Keys out;
  d.feed("\xe2\x95", out);
  EXPECT_TRUE(d.pending());
  d.flush(out);
  EXPECT_TRUE(out.empty());
  EXPECT_FALSE(d.pending());
}

// A short broken sequence is typed out as Esc and its characters, but one past the length limit
// gives none of its digits: everything up to the final '~' goes, and 'x' is the next key.
TEST(KeyDecoder, LongSequenceIsSwallowedWhole) { EXPECT_EQ(decode("\x1b[" + std::string(100, '1') + "~x"), Keys{'x'}); }

TEST(KeyDecoder, BackspaceFollowsTheTerminalsEraseCharacter) {
  // Whichever of the two codes the terminal names as its erase character is Backspace, and the
  // other becomes Ctrl-Backspace.
  EXPECT_EQ(decode("\x08\x7f", {.erase = 8}), (Keys{key::Backspace, key::CtrlBackspace}));
  EXPECT_EQ(decode("\x08\x7f", {.erase = 127}), (Keys{key::CtrlBackspace, key::Backspace}));
  // An erase character that no Backspace key sends changes nothing.
  EXPECT_EQ(decode("#\x7f", {.erase = '#'}), (Keys{'#', key::Backspace}));
}

TEST(KeyDecoder, Latin1TerminalTypesLatin1) {
  // With utf8 off each byte is a character by itself: \xe9 and \xc7 map to 130 and 128 in code
  // page 437, the same keys their UTF-8 forms give in the table. \x85 lies in Latin-1's control
  // range and types nothing.
  EXPECT_EQ(decode("\xe9\xc7\x85", {.erase = 127, .utf8 = false}), (Keys{130, 128}));
}

}  // namespace
}  // namespace kelvor
