// Eight bytes of text looked at as one 64-bit word: which of them lie in a
// range, where the first such lies, the first few of them. The word holds
// the bytes in memory order, whatever the machine's byte order.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace byte_words {

inline uint64_t EightBytes(const char* at) {
  uint64_t word;
  std::memcpy(&word, at, sizeof word);
  return word;
}

constexpr uint64_t kOneInEachByte = 0x0101010101010101;
constexpr uint64_t kHighBitOfEachByte = 0x8080808080808080;

// The high bit of each byte of `word` that is below `limit` (at most 128),
// exactly: no borrow crosses from one byte into the next.
inline uint64_t BytesBelow(uint64_t word, uint8_t limit) {
  uint64_t lowSevenNotBelow = ((word & ~kHighBitOfEachByte) | kHighBitOfEachByte) - kOneInEachByte * limit;
  return ~(lowSevenNotBelow | word) & kHighBitOfEachByte;
}

// The high bit of each byte of `word` from `low` to `high` (below 128).
inline uint64_t BytesInRange(uint64_t word, uint8_t low, uint8_t high) {
  return BytesBelow(word, static_cast<uint8_t>(high + 1)) & ~BytesBelow(word, low);
}

// How far into the eight bytes the first one flagged in `flags` lies.
inline int FirstFlagged(uint64_t flags) {
  if constexpr (std::endian::native == std::endian::little) return std::countr_zero(flags) / 8;
  return std::countl_zero(flags) / 8;
}

// The first `count` (0 to 8) of the eight bytes, the others zero.
inline uint64_t FirstBytes(uint64_t word, int count) {
  if (count == 8) return word;
  if constexpr (std::endian::native == std::endian::little) return word & ((uint64_t{1} << 8 * count) - 1);
  return word & ~(~uint64_t{0} >> 8 * count);
}

inline uint64_t WithoutFirstFlagged(uint64_t flags) {
  if constexpr (std::endian::native == std::endian::little) return flags & (flags - 1);
  return flags & ~(uint64_t{0x80} << (56 - 8 * FirstFlagged(flags)));
}

// The byte `index` (0 to 7) of the eight in `word`.
inline int ByteOf(uint64_t word, int index) {
  if constexpr (std::endian::native == std::endian::little) return static_cast<int>((word >> 8 * index) & 0xFF);
  return static_cast<int>((word >> (56 - 8 * index)) & 0xFF);
}

}  // namespace byte_words
