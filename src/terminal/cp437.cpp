// Code page 437 as the PC's display adapter draws it: the control range
// shows its glyphs too, since the door writes them as characters.
#include "terminal/cp437.h"

#include <cstdio>

namespace {

// Indexed directly by bytes 0-31. Entry 0 is a plain space, so NUL shows as a blank.
constexpr char32_t kLowGlyphs[] =
    U" \u263A\u263B\u2665\u2666\u2663\u2660\u2022\u25D8\u25CB\u25D9\u2642\u2640\u266A\u266B\u263C"
    U"\u25BA\u25C4\u2195\u203C\u00B6\u00A7\u25AC\u21A8\u2191\u2193\u2192\u2190\u221F\u2194\u25B2\u25BC";

// Indexed by byte - 128, so the order of the entries is the mapping itself: byte 0xDB reads entry
// 91, U+2588.
constexpr char32_t kHighGlyphs[] =
    U"\u00C7\u00FC\u00E9\u00E2\u00E4\u00E0\u00E5\u00E7\u00EA\u00EB\u00E8\u00EF\u00EE\u00EC\u00C4\u00C5"
    U"\u00C9\u00E6\u00C6\u00F4\u00F6\u00F2\u00FB\u00F9\u00FF\u00D6\u00DC\u00A2\u00A3\u00A5\u20A7\u0192"
    U"\u00E1\u00ED\u00F3\u00FA\u00F1\u00D1\u00AA\u00BA\u00BF\u2310\u00AC\u00BD\u00BC\u00A1\u00AB\u00BB"
    U"\u2591\u2592\u2593\u2502\u2524\u2561\u2562\u2556\u2555\u2563\u2551\u2557\u255D\u255C\u255B\u2510"
    U"\u2514\u2534\u252C\u251C\u2500\u253C\u255E\u255F\u255A\u2554\u2569\u2566\u2560\u2550\u256C\u2567"
    U"\u2568\u2564\u2565\u2559\u2558\u2552\u2553\u256B\u256A\u2518\u250C\u2588\u2584\u258C\u2590\u2580"
    U"\u03B1\u00DF\u0393\u03C0\u03A3\u03C3\u00B5\u03C4\u03A6\u0398\u03A9\u03B4\u221E\u03C6\u03B5\u2229"
    U"\u2261\u00B1\u2265\u2264\u2320\u2321\u00F7\u2248\u00B0\u2219\u00B7\u221A\u207F\u00B2\u25A0\u00A0";

// 32 glyphs and the terminator. A dropped or extra glyph fails the build here, but two swapped
// ones do not.
static_assert(sizeof(kLowGlyphs) / sizeof(char32_t) == 33);
static_assert(sizeof(kHighGlyphs) / sizeof(char32_t) == 129);

}  // namespace

char32_t UnicodeOfCp437(uint8_t character) {
  if (character < 32) return kLowGlyphs[character];
  if (character == 127) return U'\u2302';
  if (character > 127) return kHighGlyphs[character - 128];
  return character;
}

int Cp437OfUnicode(char32_t code) {
  // Printable ASCII maps to itself without a search, and a space gives 32 here, not byte 0, whose
  // glyph is a space too. 127 is left out because that byte shows U+2302.
  if (code >= 32 && code < 127) return static_cast<int>(code);
  // Searches by the forward mapping, so the two directions cannot drift apart. No byte shows as
  // U+0000 to U+001F or U+007F, so control codes such as a newline end in -1.
  for (int character = 0; character < 256; ++character)
    if (UnicodeOfCp437(static_cast<uint8_t>(character)) == code) return character;
  return -1;
}

namespace {

constexpr char kAsciiLow[] = " oo****.#o#**!!*><|!PS_|^v><L-^v";
// Same order as kHighGlyphs, so a change to one table needs the same change in the other.
constexpr char kAsciiHigh[] =
    "CueaaaaceeeiiiAA"
    "EaAooouuyOUcLYPf"
    "aiounNao?--%%!<>"
    ".:#|++++++|+++++"
    "++++-++++++++=++"
    "+++++++++++#####"
    "aBGpSsutFTOd8fen"
    "=+><()/~o..vn2# ";

static_assert(sizeof(kAsciiLow) == 33);
static_assert(sizeof(kAsciiHigh) == 129);

}  // namespace

char AsciiStandInOfCp437(uint8_t character) {
  if (character < 32) return kAsciiLow[character];
  if (character == 127) return '^';
  if (character > 127) return kAsciiHigh[character - 128];
  return static_cast<char>(character);
}

void AppendUtf8(std::string& text, char32_t code) {
  if (code < 0x80) {
    text += static_cast<char>(code);
  } else if (code < 0x800) {
    text += static_cast<char>(0xC0 | (code >> 6));
    text += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    // U+2588 becomes E2 96 88: the top 4 bits, then two groups of 6.
    text += static_cast<char>(0xE0 | (code >> 12));
    text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    text += static_cast<char>(0xF0 | (code >> 18));
    text += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (code & 0x3F));
  }
}

std::string ShownCp437Text(std::string_view cp437) {
  std::string text;
  text.reserve(cp437.size());
  for (char c : cp437) {
    // Where char is signed, a byte from 0x80 up would be negative and pass the control test below.
    auto byte = static_cast<uint8_t>(c);
    if (byte < 0x20 || byte == 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02x", byte);
      text += escape;
    } else {
      AppendUtf8(text, UnicodeOfCp437(byte));
    }
  }
  return text;
}

std::optional<std::string> Cp437OfUtf8Text(std::string_view utf8) {
  std::string text;
  for (size_t i = 0; i < utf8.size();) {
    auto lead = static_cast<uint8_t>(utf8[i]);
    // The lead byte's high bits give the length; 0 marks a stray continuation byte or 0xF8 and
    // above.
    int length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 0;
    if (length == 0 || i + static_cast<size_t>(length) > utf8.size()) return std::nullopt;
    // Keeps the payload bits of the lead: 5, 4 or 3 for lengths 2, 3 and 4. E2 96 88 starts as 2,
    // grows to 0x96, then 0x2588, and is stored as byte 0xDB.
    char32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (int k = 1; k < length; ++k) {
      auto next = static_cast<uint8_t>(utf8[i + static_cast<size_t>(k)]);
      if ((next & 0xC0) != 0x80) return std::nullopt;
      code = (code << 6) | (next & 0x3F);
    }
    // The smallest code each length may carry, indexed by length. C0 80 decodes to 0, below 0x80,
    // and is refused as overlong.
    static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kLeast[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return std::nullopt;
    int byte = Cp437OfUnicode(code);
    // One character without a CP437 byte, control codes included, rejects the whole text; no
    // partial result is returned. Empty input gives an empty string, not nullopt.
    if (byte < 0) return std::nullopt;
    text += static_cast<char>(byte);
    i += static_cast<size_t>(length);
  }
  return text;
}
