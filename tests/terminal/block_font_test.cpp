/*
 * Checks the font's 8-byte glyphs: printable codes 33 to 126 are distinct and not blank, sampled
 * codes outside are blank.
 */
#include "terminal/block_font.h"

#include <gtest/gtest.h>

#include <set>

TEST(BlockFont, EveryPrintableCharacterHasItsOwnGlyph) {
  std::set<std::array<uint8_t, 8>> seen;
  for (int c = 33; c <= 126; ++c) {
    auto glyph = BlockFontGlyph(static_cast<uint8_t>(c));
    EXPECT_NE(glyph, (std::array<uint8_t, 8>{})) << static_cast<char>(c);
    EXPECT_TRUE(seen.insert(glyph).second) << "same glyph again: " << static_cast<char>(c);
    // 0x81 masks the leftmost and rightmost columns.
    for (uint8_t row : glyph) EXPECT_EQ(row & 0x81, 0) << "gap columns must stay clear: " << static_cast<char>(c);
  }
  for (int c : {0, 31, 32, 128, 255}) EXPECT_EQ(BlockFontGlyph(static_cast<uint8_t>(c)), (std::array<uint8_t, 8>{})) << c;
}

TEST(BlockFont, RowsReadFromTheLeft) {
  // Bit 7 is the left edge: 0x44 is .#...#.. and a mirrored font would give 0x22.
  std::array<uint8_t, 8> h = {0x44, 0x44, 0x44, 0x7C, 0x44, 0x44, 0x44, 0x00};
  EXPECT_EQ(BlockFontGlyph('H'), h);
}
