// The PC's character set (code page 437) and Unicode, both ways.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The Unicode character a CP437 byte shows as on the PC screen (NUL as a blank).
char32_t UnicodeOfCp437(uint8_t character);
// The CP437 byte that shows `code`, or -1 when the PC has none.
int Cp437OfUnicode(char32_t code);
// A printable ASCII character that stands in for a CP437 byte on a terminal
// without Unicode: lines and corners as - | = +, blocks and shades as # : .,
// accented letters as their letter.
char AsciiStandInOfCp437(uint8_t character);
// Appends the bytes of `code` in UTF-8.
void AppendUtf8(std::string& text, char32_t code);

// CP437 text (a stored name) for a UTF-8 terminal, as every tool prints
// it: control bytes as \xNN, so none reaches the terminal raw.
std::string ShownCp437Text(std::string_view cp437);

// Text a sysop typed in UTF-8, in CP437; nothing when it is no well-formed
// UTF-8 or holds a character CP437 lacks (then it may be CP437 already).
std::optional<std::string> Cp437OfUtf8Text(std::string_view utf8);
