// Texts cut the way DOS-era files and command lines are cut; short texts
// never fail.
#pragma once

#include <string>
#include <string_view>

// Without leading and trailing blanks (only the blank, not tabs).
std::string Trimmed(std::string_view text);
std::string LeftTrimmed(std::string_view text);
std::string RightTrimmed(std::string_view text);
// a to z upper-cased; every other byte as it is.
std::string UpperCased(std::string_view text);
std::string LeftPart(std::string_view text, size_t count);
std::string RightPart(std::string_view text, size_t count);
// From the 1-based position to the end ("" when the text is shorter).
std::string MidPart(std::string_view text, size_t start, size_t count = std::string::npos);
bool EndsWith(std::string_view text, std::string_view tail);
// "1 minute", "2 minutes": a count and its noun, plural unless one.
std::string Counted(long long count, std::string_view noun);
