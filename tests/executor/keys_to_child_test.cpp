/*
 * Checks the bytes a key press sends to a child program: each key goes through the child screen's
 * terminal state, and the collected output is compared with the expected sequence.
 */
#include <gtest/gtest.h>

#include "executor/child_screen.h"
#include "executor/keys_to_child.h"
#include "support/test_support.h"

namespace kelvor {
namespace {

struct KeysTest : ::testing::Test {
  std::string typed(KeyCode k) {
    // Drops earlier output, so the result holds this key's bytes alone.
    toChild.clear();
    sendKey(screen.vt(), k);
    return toChild;
  }
  test::SimMachine s;
  std::string toChild;
  // Declared last because its initializer uses both members above, and members are built in
  // declaration order.
  ChildScreen screen{s.m, kRows, toChild};
};

TEST_F(KeysTest, KeysAreTypedAsATerminalSendsThem) {
  struct Case {
    KeyCode key;
    const char* bytes;
  };
  // In the modified keys, the number after the semicolon is one plus Shift 1, Alt 2, Ctrl 4:
  // Ctrl-Right gives 5.
  const Case cases[] = {
      {'a', "a"},
      {key::Enter, "\r"},
      {key::Tab, "\t"},
      {key::Backspace, "\x7f"},
      {key::CtrlBackspace, "\x08"},
      {key::Esc, "\x1b"},
      {3, "\x03"},         // Ctrl-C: the child's terminal makes a signal of it
      {0x82, "\xc3\xa9"},  // CP437 e acute, in UTF-8
      {key::Up, "\x1b[A"},
      {key::Home, "\x1b[H"},
      {key::Delete, "\x1b[3~"},
      {key::PgDn, "\x1b[6~"},
      {-116, "\x1b[1;5C"},  // Ctrl-Right
      {key::ShiftTab, "\x1b[Z"},
      {key::F1, "\x1bOP"},
      {key::F5, "\x1b[15~"},
      {key::shiftF(1), "\x1b[1;2P"},
      {key::altF(10), "\x1b[21;3~"},
      {-134, "\x1b[24~"},  // F12
  };
  for (const Case& c : cases) EXPECT_EQ(typed(c.key), c.bytes) << "key " << c.key;
  // Kept out of the table, since a C string would end at the NUL and compare as empty.
  EXPECT_EQ(typed(-3), std::string(1, '\0'));  // Ctrl-@
}

TEST_F(KeysTest, CursorKeysFollowTheChildsKeypadMode) {
  screen.feed("\x1b[?1h");  // application cursor keys
  EXPECT_EQ(typed(key::Up), "\x1bOA");
  // The mode lasts across keys until this reset.
  screen.feed("\x1b[?1l");
  EXPECT_EQ(typed(key::Up), "\x1b[A");
}

}  // namespace
}  // namespace kelvor
