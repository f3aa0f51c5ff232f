// Names and numbers of the bank's files as the admin tool prints them. The
// files hold CP437 text that may be damaged; nothing printed ever carries a
// raw control byte to the sysop's terminal or breaks a JSON or CSV line.
#pragma once

#include <string>
#include <string_view>

// A stored name for the terminal: trailing blanks removed, CP437 letters as
// UTF-8, control bytes as \xNN.
std::string DisplayName(std::string_view stored);

// A name as the sysop typed it, for a message: UTF-8 as it is, else the
// bytes taken as CP437.
std::string TypedNameText(std::string_view typed);

// The same, as a JSON string with its quotes.
std::string JsonString(std::string_view stored);

// A CSV field: DisplayName, quoted when it holds a comma or a quote.
std::string CsvField(std::string_view stored);

// A balance or jackpot: the shortest text that reads back the same ("nan" too).
std::string MinutesText(float value);
// The same for JSON, where a number that is not finite is null.
std::string JsonNumber(float value);

// The text padded with blanks to `width` characters (UTF-8 counted as one).
std::string PadRight(const std::string& text, size_t width);
std::string PadLeft(const std::string& text, size_t width);
// Characters (not bytes) of a UTF-8 text.
size_t DisplayWidth(const std::string& text);

// True when the byte is a control byte no stored text should hold.
inline bool ControlByte(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }
