// "security.dat": the sysop's limits per security level, a text file of
// records of three items (level, maxDeposit, maxLoan) in the item syntax
// of sequential text input. The item reader is kept apart for reuse.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

constexpr const char* kSecurityFileName = "security.dat";

// Position in a text read item by item: leading blanks and line breaks
// before an item are skipped, an item ends at a comma or a line end, a
// quoted item may hold commas, and a Ctrl-Z ends the text.
struct ItemReader {
  std::string_view text;
  size_t position = 0;
};

// The next item as text; false when the text ends before an item starts.
bool ReadTextItem(ItemReader& reader, std::string& item);
// The next item as a number (its leading number; 0 when it has none).
bool ReadNumberItem(ItemReader& reader, double& value);
// True when nothing but blanks and line breaks is left.
bool ItemsEnded(const ItemReader& reader);

struct SecurityLimits {
  std::string levelName = "UNKNOWN";
  int16_t maxDeposit = 60;  // most minutes the caller may hold in savings
  int16_t maxLoan = 30;     // most minutes the caller may owe
  bool operator==(const SecurityLimits&) const = default;
};

enum class SecurityLookupStatus {
  matched,
  defaults,     // no record for the level (or no usable file): 60, 30, "UNKNOWN"
  outOfRange,   // the level's record holds a limit outside 16 bits
};

struct SecurityLookup {
  SecurityLookupStatus status = SecurityLookupStatus::defaults;
  SecurityLimits limits;
};

// The first record of `fileText` whose level equals `levelText` exactly;
// an incomplete last record counts as no match.
SecurityLookup FindSecurityLimits(std::string_view fileText, std::string_view levelText);
