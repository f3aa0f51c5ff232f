// "security.dat": the sysop's limits per security level, a text file of
// records of three items (level, maxDeposit, maxLoan) in the item syntax
// of sequential text input. The item reader is kept apart for reuse.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

// The most minutes a limit may be: what an account's balance can hold.
constexpr int16_t kMostLimitMinutes = 32767;

// One record as the door reads it. Items run on across line breaks, so a
// record that lacks a field takes the next record's level as its number:
// the field then reads as no number, which is how a sysop learns of it.
struct SecurityRecord {
  std::string level;
  std::string depositItem;
  std::string loanItem;
  size_t items = 0;  // fewer than 3 only for an incomplete last record
  int line = 0;      // where the level item stands, from 1
};

std::vector<SecurityRecord> ReadSecurityRecords(std::string_view fileText);

// Why the door cannot take the record's limits, "" when it can: a limit
// missing, no number, negative, or above kMostLimitMinutes.
std::string SecurityRecordProblem(const SecurityRecord& record);

enum class SecurityLookupStatus {
  matched,
  defaults,   // no record for the level (or no usable file): 60, 30, "UNKNOWN"
  badRecord,  // the level's record holds a limit the door cannot take
};

struct SecurityLookup {
  SecurityLookupStatus status = SecurityLookupStatus::defaults;
  SecurityLimits limits;
  int line = 0;         // the record's line, when one matched
  std::string problem;  // with badRecord: SecurityRecordProblem's text
};

// The first record of `fileText` whose level equals `levelText` exactly.
SecurityLookup FindSecurityLimits(std::string_view fileText, std::string_view levelText);
