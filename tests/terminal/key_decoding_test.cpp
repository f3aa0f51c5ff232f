/*
 * Follows a local keystroke from decoded terminal keys to PC key strings and into a bounded queue,
 * and checks the code page 437 conversions that non-ASCII keys need. DecodeTerminalKeys judges a
 * whole batch in one call, so an escape is read together with what follows it. An ordinary key
 * comes out as one byte, an extended key as a zero byte and its scan code.
 */
#include "terminal/key_decoding.h"

#include <gtest/gtest.h>

#include "terminal/cp437.h"

namespace {

using K = TerminalKeyKind;

TerminalKey Char(char32_t code) { return {K::kCharacter, code}; }
// The zero byte is built by count because a literal that starts with \0 would be taken as an empty
// C string. Ext(0x48) gives the two bytes 00 48.
std::string Ext(int scanCode) { return std::string(1, '\0') + static_cast<char>(scanCode); }

// Escape is the ambiguous input. Before a letter such as x, or the digit 1, it makes an Alt key;
// before [ or O it opens a sequence; before '!' or at the end of the batch it stays a key of its
// own. A sequence that is unknown or cut short gives no key, and decoding goes on behind it, as
// the q shows.
TEST(DecodeTerminalKeys, GivesPcKeyCodes) {
  struct Case {
    const char* name;
    std::vector<TerminalKey> batch;
    std::vector<std::string> keys;
  } cases[] = {
      {"ordinary keys", {Char('a'), Char('Z'), Char(' ')}, {"a", "Z", " "}},
      {"arrows", {{K::kUp, 0}, {K::kDown, 0}, {K::kLeft, 0}, {K::kRight, 0}}, {Ext(0x48), Ext(0x50), Ext(0x4B), Ext(0x4D)}},
      {"home", {{K::kHome, 0}}, {Ext(0x47)}},
      {"F1 F3 F10", {{K::kFunction, 1}, {K::kFunction, 3}, {K::kFunction, 10}}, {Ext(0x3B), Ext(0x3D), Ext(0x44)}},
      {"F99 has no code", {{K::kFunction, 99}}, {}},
      {"Alt-X and Alt-N", {Char(27), Char('x'), Char(27), Char('N')}, {Ext(0x2D), Ext(0x31)}},
      {"Alt-1", {Char(27), Char('1')}, {Ext(0x78)}},
      {"lone escape", {Char('a'), Char(27)}, {"a", "\x1b"}},
      {"escape escape", {Char(27), Char(27)}, {"\x1b", "\x1b"}},
      {"escape before a non-letter", {Char(27), Char('!')}, {"\x1b", "!"}},
      {"enter", {{K::kEnter, 0}, Char('\r'), Char('\n')}, {"\r", "\r", "\r"}},
      {"backspace", {{K::kBackspace, 0}, Char(127), Char(8)}, {"\b", "\b", "\b"}},
      {"control keys", {Char(3), Char(9)}, {"\x03", "\t"}},
      {"unicode to CP437", {Char(U'\u00E9'), Char(U'\u2588')}, {"\x82", "\xdb"}},
      {"no CP437 glyph", {Char(U'\u4E2D'), {K::kOther, 0}}, {}},
      {"unknown sequence dropped", {Char(27), Char('['), Char('2'), Char('9'), Char('~'), Char('q')}, {"q"}},
      {"undecoded cursor keys", {Char(27), Char('['), Char('A'), Char(27), Char('O'), Char('D')}, {Ext(0x48), Ext(0x4B)}},
      {"undecoded F1 and F10", {Char(27), Char('O'), Char('P'), Char(27), Char('['), Char('2'), Char('1'), Char('~')},
       {Ext(0x3B), Ext(0x44)}},
      {"undecoded Home", {Char(27), Char('['), Char('1'), Char('~')}, {Ext(0x47)}},
      {"sequence cut short", {Char(27), Char('['), Char('1')}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(DecodeTerminalKeys(c.batch), c.keys) << c.name;
}

TEST(QueueLocalKeys, DropsKeysBeyondTheLimit) {
  std::deque<std::string> keys;
  QueueLocalKeys(keys, std::vector<std::string>(kLocalKeyQueueLimit + 10, "k"));
  EXPECT_EQ(keys.size(), kLocalKeyQueueLimit);
}

TEST(QueueLocalKeys, HandsBackInOrderTheKeysThatFindTheQueueFull) {
  // Two places are free, so a and b go in while c and d come back in their order.
  std::deque<std::string> keys(kLocalKeyQueueLimit - 2, "k");
  std::vector<std::string> rest = QueueLocalKeys(keys, {"a", "b", "c", "d"});
  EXPECT_EQ(keys.size(), kLocalKeyQueueLimit);
  EXPECT_EQ(keys.back(), "b");
  EXPECT_EQ(rest, (std::vector<std::string>{"c", "d"}));
}

TEST(Cp437, MapsEveryByteBothWays) {
  for (int b = 1; b < 256; ++b) {
    // Byte 0 also decodes to a blank, so the blank belongs to two bytes and has no single way
    // back.
    if (b == 0x20) continue;
    EXPECT_EQ(Cp437OfUnicode(UnicodeOfCp437(static_cast<uint8_t>(b))), b) << b;
  }
  EXPECT_EQ(UnicodeOfCp437(0), U' ');
  EXPECT_EQ(UnicodeOfCp437(0xC9), U'\u2554');
  EXPECT_EQ(UnicodeOfCp437('A'), U'A');
}

// Without Unicode every byte must still show as something printable, and
// the art's lines and blocks as their shapes.
TEST(Cp437, EveryByteHasAPrintableAsciiStandIn) {
  for (int b = 0; b < 256; ++b) {
    char shown = AsciiStandInOfCp437(static_cast<uint8_t>(b));
    // The upper bound leaves out 127, the DEL control code. Where char is signed, bytes from 128
    // up are negative and fail the lower bound.
    EXPECT_TRUE(shown >= 32 && shown < 127) << b;
    if (b >= 32 && b < 127) {
      EXPECT_EQ(shown, static_cast<char>(b)) << b;
    }
  }
  const std::pair<uint8_t, char> shapes[] = {{0xC9, '+'}, {0xBC, '+'}, {0xC5, '+'}, {0xB3, '|'}, {0xBA, '|'},
                                             {0xC4, '-'}, {0xCD, '='}, {0xDB, '#'}, {0xDF, '#'}, {0xB0, '.'},
                                             {0xB2, '#'}, {0x82, 'e'}, {0x00, ' '}, {0x1A, '>'}};
  // Without the cast the byte would be printed as a character instead of a number.
  for (auto [byte, shown] : shapes) EXPECT_EQ(AsciiStandInOfCp437(byte), shown) << int(byte);
}

}  // namespace
