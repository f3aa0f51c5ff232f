/*
 * Turns stored CP437 names and float balances into text for the terminal, JSON and CSV. Names lose
 * their trailing blanks before they are converted and escaped, and the padding functions count
 * characters instead of bytes, so columns line up after the conversion to UTF-8.
 */
#include "admin/admin_text.h"

#include <cmath>
#include <cstdio>

#include "books/journal.h"
#include "books/record_bytes.h"
#include "terminal/cp437.h"

namespace {

std::string HexEscape(const char* format, char c) {
  char escape[8];
  std::snprintf(escape, sizeof escape, format, static_cast<unsigned char>(c));
  return escape;
}

}  // namespace

std::string DisplayName(std::string_view stored) { return ShownCp437Text(WithoutTrailingBlanks(stored)); }

std::string TypedNameText(std::string_view typed) {
  return Cp437OfUtf8Text(typed) ? ShownCp437Text(*Cp437OfUtf8Text(typed)) : DisplayName(typed);
}

std::string JsonString(std::string_view stored) {
  std::string name = WithoutTrailingBlanks(stored);
  std::string text = "\"";
  for (char c : name) {
    if (c == '"' || c == '\\') {
      text += '\\';
      text += c;
    } else if (ControlByte(c)) {
      text += HexEscape("\\u%04x", c);
    } else {
      AppendUtf8(text, UnicodeOfCp437(static_cast<uint8_t>(c)));
    }
  }
  return text + "\"";
}

std::string CsvField(std::string_view stored) {
  std::string text = DisplayName(stored);
  if (text.find_first_of(",\"") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) {
    // Inside a quoted field a quote is doubled: a"b becomes "a""b".
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

std::string MinutesText(float value) { return JournalNumber(value); }

std::string JsonNumber(float value) { return std::isfinite(value) ? JournalNumber(value) : "null"; }

size_t DisplayWidth(const std::string& text) {
  size_t width = 0;
  for (char c : text)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++width;
  return width;
}

std::string PadRight(const std::string& text, size_t width) {
  size_t shown = DisplayWidth(text);
  return shown >= width ? text : text + std::string(width - shown, ' ');
}

std::string PadLeft(const std::string& text, size_t width) {
  size_t shown = DisplayWidth(text);
  return shown >= width ? text : std::string(width - shown, ' ') + text;
}
