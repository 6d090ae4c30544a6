// The BIOS keyboard buffer and the key words of characters.
#include <gtest/gtest.h>

#include "pc/keyboard.h"

namespace pc {
namespace {

TEST(KeyboardTest, KeysComeOutInOrderAndPeekLeavesThem) {
  Keyboard keyboard;
  EXPECT_TRUE(keyboard.empty());
  EXPECT_FALSE(keyboard.peek());
  EXPECT_FALSE(keyboard.pop());
  keyboard.push(key::kF1);
  keyboard.push(key::kEnter);
  EXPECT_EQ(keyboard.peek(), key::kF1);
  EXPECT_EQ(keyboard.pop(), key::kF1);
  EXPECT_FALSE(keyboard.empty());
  EXPECT_EQ(keyboard.pop(), key::kEnter);
  EXPECT_TRUE(keyboard.empty());
}

TEST(KeyboardTest, AFullBufferDropsTheKeyWithoutTelling) {
  Keyboard keyboard;
  int told = 0;
  keyboard.set_listener([&] { ++told; });
  for (std::size_t i = 0; i < Keyboard::kCapacity; ++i) {
    // The words are 0, 1, 2 and so on, which makes the order checkable later; the first is 0, so a
    // pop that yields 0 is still a key and differs from an empty result.
    ASSERT_TRUE(keyboard.push(static_cast<std::uint16_t>(i)));
  }
  EXPECT_FALSE(keyboard.push(key::kEsc));
  EXPECT_EQ(told, static_cast<int>(Keyboard::kCapacity));
  EXPECT_EQ(keyboard.pop(), 0);
  EXPECT_TRUE(keyboard.push(key::kEsc));  // room again
  // Takes out the words 1 to kCapacity - 1, leaving the Esc pushed into the freed place as the
  // last key.
  for (std::size_t i = 1; i < Keyboard::kCapacity; ++i) keyboard.pop();
  EXPECT_EQ(keyboard.pop(), key::kEsc);
}

TEST(KeyboardTest, AKeyPutBackIsTheNextTakenWithoutTelling) {
  Keyboard keyboard;
  int told = 0;
  keyboard.set_listener([&] { ++told; });
  keyboard.push(key::kEnter);
  // Each key put back goes in front of the earlier ones, so F2 and then F1 come out as F1, F2,
  // Enter. The listener count stays at the 1 from pushing Enter.
  EXPECT_TRUE(keyboard.put_back(key::kF2));
  EXPECT_TRUE(keyboard.put_back(key::kF1));
  EXPECT_EQ(told, 1);
  EXPECT_EQ(keyboard.pop(), key::kF1);
  EXPECT_EQ(keyboard.pop(), key::kF2);
  EXPECT_EQ(keyboard.pop(), key::kEnter);

  // The three pops emptied the buffer, so these pushes fill it exactly.
  for (std::size_t i = 0; i < Keyboard::kCapacity; ++i) keyboard.push(key::kSpace);
  EXPECT_FALSE(keyboard.put_back(key::kF1));  // filled meanwhile: lost
  EXPECT_EQ(keyboard.peek(), key::kSpace);
}

TEST(KeyboardTest, CharactersGetTheirUsKeys) {
  struct Case {
    std::uint8_t ch;
    std::uint16_t word;
  };
  // The low byte is the character and the high byte the key, so 'a' and 'A' share 0x1E. Control
  // codes use their letter's key, as 1 does with 0x1E01, except those with a key of their own such
  // as '\r'. A character with no US key, 0xB3, gets a high byte of 0.
  const Case cases[] = {
      {'a', 0x1E61},  {'A', 0x1E41}, {'z', 0x2C7A}, {'m', 0x326D}, {'p', 0x1970},  {'1', 0x0231},
      {'0', 0x0B30},  {'!', 0x0221}, {')', 0x0B29}, {'=', 0x0D3D}, {'+', 0x0D2B},  {']', 0x1B5D},
      {'{', 0x1A7B},  {';', 0x273B}, {'"', 0x2822}, {'`', 0x2960}, {'~', 0x297E},  {'\\', 0x2B5C},
      {'|', 0x2B7C},  {',', 0x332C}, {'?', 0x353F}, {' ', 0x3920}, {'\r', 0x1C0D}, {'\b', 0x0E08},
      {'\t', 0x0F09}, {27, 0x011B},  {1, 0x1E01},   {26, 0x2C1A},  {3, 0x2E03},    {10, 0x240A},
      {0xB3, 0x00B3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(key::for_char(c.ch), c.word) << "character " << int(c.ch);
  }
  EXPECT_EQ(key::for_char('\r'), key::kEnter);
  EXPECT_EQ(key::for_char('\b'), key::kBackspace);
}

}  // namespace
}  // namespace pc
