// The configuration file as start-up read it, once, and which reader owns
// which of its lines. Each reader takes its own lines by position from the
// one table, so none depends on another having read before it.
#pragma once

#include <cstddef>
#include <istream>
#include <string>
#include <vector>

// Who reads lines of the configuration file.
enum class ConfigurationReader {
  startUp,            // the drop file, the BBS's name, the sysop's two names
  gtUserPortAndNode,  // only with GTUSER.BBS, which names neither
  bank,               // the bank's eight lines
  minuteSource,       // the optional line after them: where the minutes go
};

// Lines `first` (counted from 1) to first + count - 1.
struct ConfigurationSpan {
  size_t first = 0;
  size_t count = 0;
};

// The lines a reader owns. GTUSER.BBS takes lines 5 and 6, which moves the
// bank's lines down by two.
ConfigurationSpan ConfigurationSpanOf(ConfigurationReader reader, bool gtUserDropFile);

// Filled by start-up; nothing else opens the file (in LOCAL mode the bank
// reads it itself, as start-up does not).
struct ConfigurationFile {
  bool read = false;               // start-up opened it and took its lines
  std::vector<std::string> lines;  // as read, without their line ends
};

// Every line of a DOS text: ended by CR LF, LF or a lone CR; a Ctrl-Z ends
// the text, even inside a line (the part before it is a line).
std::vector<std::string> ReadConfigurationLines(std::istream& in);

// The reader's lines that the file has (fewer, or none, where it ends early).
std::vector<std::string> ConfigurationLinesOf(const ConfigurationFile& file, ConfigurationReader reader,
                                              bool gtUserDropFile);
