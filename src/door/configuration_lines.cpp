/*
 * Splits the configuration text into lines and deals them out by position. One table holds each
 * reader's stretch of lines, with a second starting line for GTUSER.BBS calls; a request becomes a
 * span counted from 1, which is then cut to what the file has. The contents of a line are not
 * looked at here.
 */
#include "door/configuration_lines.h"

#include <algorithm>
#include <iterator>

namespace {

constexpr int kEndOfText = 0x1a;  // Ctrl-Z: DOS editors end a text with it

struct ConfigurationEntry {
  ConfigurationReader reader;
  size_t first;              // with any drop file but GTUSER.BBS
  size_t firstAfterGtUser;   // with GTUSER.BBS
  size_t count;
  bool onlyWithGtUser;
};

constexpr ConfigurationEntry kConfigurationTable[] = {
    {ConfigurationReader::startUp, 1, 1, 4, false},
    {ConfigurationReader::gtUserPortAndNode, 5, 5, 2, true},
    {ConfigurationReader::bank, 5, 7, 8, false},
    {ConfigurationReader::minuteSource, 13, 15, 1, false},
};

}  // namespace

ConfigurationSpan ConfigurationSpanOf(ConfigurationReader reader, bool gtUserDropFile) {
  for (const ConfigurationEntry& entry : kConfigurationTable) {
    if (entry.reader != reader) continue;
    if (entry.onlyWithGtUser && !gtUserDropFile) return {entry.first, 0};
    return {gtUserDropFile ? entry.firstAfterGtUser : entry.first, entry.count};
  }
  return {};
}

std::vector<std::string> ReadConfigurationLines(std::istream& in) {
  std::vector<std::string> lines;
  for (;;) {
    int next = in.peek();
    // Peeking first keeps a closing line end from adding an empty line: "a\r\n" gives one line,
    // "a\n\n" two.
    if (next == std::char_traits<char>::eof() || next == kEndOfText) return lines;
    std::string line;
    int c = in.get();
    for (; c != std::char_traits<char>::eof() && c != kEndOfText; c = in.get()) {
      if (c == '\n') break;
      if (c == '\r') {
        if (in.peek() == '\n') in.get();
        break;
      }
      line += static_cast<char>(c);
    }
    lines.push_back(line);
    if (c == kEndOfText) return lines;
  }
}

std::vector<std::string> ConfigurationLinesOf(const ConfigurationFile& file, ConfigurationReader reader,
                                              bool gtUserDropFile) {
  ConfigurationSpan span = ConfigurationSpanOf(reader, gtUserDropFile);
  // Tested before the subtractions below, which are unsigned and would wrap for a `first` of 0 or
  // one past the end.
  if (span.count == 0 || span.first > file.lines.size()) return {};
  auto from = file.lines.begin() + static_cast<std::ptrdiff_t>(span.first - 1);
  // A nine-line file gives the bank, starting at 5, min(8, 9 - 4) = 5 lines.
  size_t available = std::min(span.count, file.lines.size() - (span.first - 1));
  return std::vector<std::string>(from, from + static_cast<std::ptrdiff_t>(available));
}
