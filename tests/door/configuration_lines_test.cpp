/*
 * Checks the two halves of configuration reading separately: which positions in a list of lines
 * belong to each reader, and how raw text is cut into lines. The position test fills the list by
 * hand, so a fault in the splitting cannot disturb it.
 */
#include "door/configuration_lines.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

// Each reader finds its lines by position, whatever was or was not read before.
TEST(ConfigurationLines, EachReaderTakesItsOwnLinesByPosition) {
  ConfigurationFile file;
  // Each text names its own position, counted from 1, so the expected lists below read directly as
  // line numbers.
  for (int n = 1; n <= 15; ++n) file.lines.push_back("line " + std::to_string(n));
  struct Case {
    ConfigurationReader reader;
    bool gtUser;
    std::vector<std::string> lines;
  } cases[] = {
      {ConfigurationReader::startUp, false, {"line 1", "line 2", "line 3", "line 4"}},
      {ConfigurationReader::startUp, true, {"line 1", "line 2", "line 3", "line 4"}},
      {ConfigurationReader::gtUserPortAndNode, true, {"line 5", "line 6"}},
      {ConfigurationReader::gtUserPortAndNode, false, {}},
      {ConfigurationReader::bank, false, {"line 5", "line 6", "line 7", "line 8", "line 9", "line 10", "line 11", "line 12"}},
      {ConfigurationReader::bank, true, {"line 7", "line 8", "line 9", "line 10", "line 11", "line 12", "line 13", "line 14"}},
      {ConfigurationReader::minuteSource, false, {"line 13"}},
      {ConfigurationReader::minuteSource, true, {"line 15"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ConfigurationLinesOf(file, c.reader, c.gtUser), c.lines)
        << static_cast<int>(c.reader) << (c.gtUser ? " with GTUSER.BBS" : "");
  }
  file.lines.resize(6);  // a file that ends early gives what it has
  EXPECT_EQ(ConfigurationLinesOf(file, ConfigurationReader::bank, false), (std::vector<std::string>{"line 5", "line 6"}));
  EXPECT_TRUE(ConfigurationLinesOf(file, ConfigurationReader::bank, true).empty());
}

TEST(ConfigurationLines, AnyLineEndEndsALineAndCtrlZEndsTheText) {
  // CR LF counts as one line end, and a final one adds no empty line. Text before Ctrl-Z on its
  // line is kept.
  struct Case { std::string text; std::vector<std::string> lines; } cases[] = {
      {"a\r\nb\nc\rd", {"a", "b", "c", "d"}},
      {"a\r\n\r\nb\r\n", {"a", "", "b"}},
      {"a\r\nb\x1a" "c\r\nd\r\n", {"a", "b"}},
      {"a\r\n\x1a\r\nb\r\n", {"a"}},
      {"", {}},
  };
  for (const Case& c : cases) {
    std::istringstream in(c.text);
    EXPECT_EQ(ReadConfigurationLines(in), c.lines) << c.text;
  }
}
