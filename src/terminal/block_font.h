// An 8 x 8 font for characters 0-127, of our own drawing, for the large
// letters of fatal messages.
#pragma once

#include <array>
#include <cstdint>

// The 8 rows of a character from the top; bit 7 of a row is its leftmost
// column. Characters 0-31 and those above 127 are blank.
std::array<uint8_t, 8> BlockFontGlyph(uint8_t character);
