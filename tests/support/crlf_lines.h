// Reading back the CR LF text files the door writes, line by line.
#pragma once

#include <string>
#include <vector>

// The lines of a text split at CR LF only (a lone CR or LF stays in its
// line, so a wrong line end shows in the comparison).
inline std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(text.substr(start, end - start));
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}
