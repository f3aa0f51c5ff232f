// Little-endian fields of the bank's fixed-size records.
#pragma once

#include <bit>
#include <cstdint>
#include <string>
#include <string_view>

// The 4-byte IEEE single at `offset`; bytes missing from `bytes` read as 0.
inline float GetSingle(std::string_view bytes, size_t offset) {
  uint32_t bits = 0;
  for (size_t i = 0; i < 4; ++i) {
    uint8_t byte = offset + i < bytes.size() ? static_cast<uint8_t>(bytes[offset + i]) : 0;
    bits |= static_cast<uint32_t>(byte) << (8 * i);
  }
  return std::bit_cast<float>(bits);
}

inline void PutSingle(std::string& bytes, size_t offset, float value) {
  uint32_t bits = std::bit_cast<uint32_t>(value);
  for (size_t i = 0; i < 4; ++i) bytes[offset + i] = static_cast<char>((bits >> (8 * i)) & 0xFF);
}

// `width` bytes at `offset`; bytes missing from `bytes` read as NUL.
inline std::string GetText(std::string_view bytes, size_t offset, size_t width) {
  std::string text(width, '\0');
  for (size_t i = 0; i < width && offset + i < bytes.size(); ++i) text[i] = bytes[offset + i];
  return text;
}

// `text` cut or padded with `pad` to exactly `width` bytes.
inline std::string FixedWidth(std::string_view text, size_t width, char pad) {
  std::string fixed(text.substr(0, width));
  fixed.resize(width, pad);
  return fixed;
}

inline void PutText(std::string& bytes, size_t offset, std::string_view text, size_t width, char pad) {
  bytes.replace(offset, width, FixedWidth(text, width, pad));
}

// The text with its trailing blanks removed.
inline std::string WithoutTrailingBlanks(std::string_view text) {
  size_t end = text.find_last_not_of(' ');
  return std::string(end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1));
}
