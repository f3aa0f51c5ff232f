/*
 * Copies pieces out of texts with lengths and positions held inside the text, so short or empty
 * input gives a shorter or empty string instead of an exception.
 */
#include "door/text_cutting.h"

#include <algorithm>

std::string Trimmed(std::string_view text) { return LeftTrimmed(RightTrimmed(text)); }

std::string LeftTrimmed(std::string_view text) {
  size_t first = text.find_first_not_of(' ');
  return first == std::string_view::npos ? "" : std::string(text.substr(first));
}

std::string RightTrimmed(std::string_view text) {
  size_t last = text.find_last_not_of(' ');
  return last == std::string_view::npos ? "" : std::string(text.substr(0, last + 1));
}

std::string UpperCased(std::string_view text) {
  std::string upper(text);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return upper;
}

std::string LeftPart(std::string_view text, size_t count) { return std::string(text.substr(0, count)); }

// The count is cut to the text's length first, since the unsigned subtraction would otherwise
// wrap.
std::string RightPart(std::string_view text, size_t count) {
  return std::string(text.substr(text.size() - std::min(count, text.size())));
}

std::string MidPart(std::string_view text, size_t start, size_t count) {
  // substr throws when it starts past the end, and start 0 would wrap. With start 3 and count 2,
  // "abcdef" gives "cd".
  if (start < 1 || start > text.size()) return "";
  return std::string(text.substr(start - 1, count));
}

bool EndsWith(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

std::string Counted(long long count, std::string_view noun) {
  return std::to_string(count) + " " + std::string(noun) + (count == 1 || count == -1 ? "" : "s");
}
