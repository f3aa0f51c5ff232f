/*
 * Cuts a text into items, groups the items into records of three and picks the record of one
 * security level. Reading goes through an ItemReader whose position moves forward; looking ahead
 * is done on a copy of it. Records are gathered as raw text first, and FindSecurityLimits checks
 * and converts the limits of the matching record alone, so a bad limit of another level does not
 * disturb the lookup.
 */
#include "bank/security_limits.h"

#include "door/system_services.h"

namespace {

constexpr char kEndOfText = 0x1A;

// The size test must come first, since the index is valid only below it. The end mark is not
// stepped over, so text behind it stays unread.
bool AtTextEnd(const ItemReader& reader) {
  return reader.position >= reader.text.size() || reader.text[reader.position] == kEndOfText;
}

// The end of the text counts as a line end, so a loop that tests this first may index the text
// right after it.
bool AtLineEnd(const ItemReader& reader) {
  return AtTextEnd(reader) || reader.text[reader.position] == '\r' || reader.text[reader.position] == '\n';
}

// Empty lines vanish here, but a comma stops the skipping: in "10,,5" the middle item is read as
// an empty one.
void SkipBlanksAndLineBreaks(ItemReader& reader) {
  while (!AtTextEnd(reader)) {
    char c = reader.text[reader.position];
    if (c != ' ' && c != '\r' && c != '\n') break;
    ++reader.position;
  }
}

// Past the comma or the line end (CR, LF or CR LF) that ends an item.
void SkipItemEnd(ItemReader& reader) {
  if (AtTextEnd(reader)) return;
  char c = reader.text[reader.position++];
  if (c == '\r' && !AtTextEnd(reader) && reader.text[reader.position] == '\n') ++reader.position;
}

std::string UnquotedItem(ItemReader& reader) {
  size_t start = reader.position;
  while (!AtLineEnd(reader) && reader.text[reader.position] != ',') ++reader.position;
  std::string item(reader.text.substr(start, reader.position - start));
  // For an empty or all-blank item find_last_not_of gives npos; adding 1 wraps it to 0, and the
  // whole item is erased.
  item.erase(item.find_last_not_of(' ') + 1);
  return item;
}

std::string QuotedItem(ItemReader& reader) {
  // Steps over the opening quote. Blanks inside the quotes are kept, and a missing closing quote
  // ends the item at the line end.
  size_t start = ++reader.position;
  while (!AtLineEnd(reader) && reader.text[reader.position] != '"') ++reader.position;
  std::string item(reader.text.substr(start, reader.position - start));
  // Whatever stands between the closing quote and the item's end is dropped.
  while (!AtLineEnd(reader) && reader.text[reader.position] != ',') ++reader.position;
  return item;
}

}  // namespace

bool ReadTextItem(ItemReader& reader, std::string& item) {
  SkipBlanksAndLineBreaks(reader);
  if (AtTextEnd(reader)) return false;
  item = reader.text[reader.position] == '"' ? QuotedItem(reader) : UnquotedItem(reader);
  SkipItemEnd(reader);
  return true;
}

bool ReadNumberItem(ItemReader& reader, double& value) {
  std::string item;
  if (!ReadTextItem(reader, item)) return false;
  value = NumberValue(item);
  return true;
}

bool ItemsEnded(const ItemReader& reader) {
  ItemReader ahead = reader;
  SkipBlanksAndLineBreaks(ahead);
  return AtTextEnd(ahead);
}

namespace {

// Counts the line ends (CR, LF or CR LF) from `counted` up to `position`.
void CountLinesTo(std::string_view text, size_t position, size_t& counted, int& line) {
  // `counted` carries on from the last call, so the text is scanned once. A CR before an LF is
  // left for the LF to count.
  for (; counted < position && counted < text.size(); ++counted)
    if (text[counted] == '\n' || (text[counted] == '\r' && (counted + 1 >= text.size() || text[counted + 1] != '\n')))
      ++line;
}

// A decimal number and nothing else: a sign, digits, a point, digits.
bool IsNumberText(std::string_view text) {
  size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  size_t digits = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
  }
  // Digits on either side of the point count together: "5." and ".5" pass, "." and "60 min" do
  // not.
  return digits > 0 && i == text.size();
}

std::string LimitProblem(const std::string& field, const std::string& level, const std::string& item) {
  std::string limit = "the " + field + " limit of level \"" + level + "\"";
  if (!IsNumberText(item)) return limit + " reads \"" + item + "\", which is no number";
  bool fits = false;
  int16_t minutes = RoundToInt16(NumberValue(item), &fits);
  if (fits && minutes < 0) return limit + " is " + item + ", below 0";
  // Out of 16 bits, the sign tells which end was passed: "40000" is above 32767, "-40000" below 0.
  if (!fits) return limit + " is " + item + (NumberValue(item) < 0 ? ", below 0" : ", above 32767");
  return "";
}

}  // namespace

std::vector<SecurityRecord> ReadSecurityRecords(std::string_view fileText) {
  std::vector<SecurityRecord> records;
  ItemReader reader{fileText};
  size_t counted = 0;
  int line = 1;
  for (;;) {
    // The copy runs ahead to the level item, so the line counted is its own and not the one where
    // the previous record ended.
    ItemReader ahead = reader;
    SkipBlanksAndLineBreaks(ahead);
    CountLinesTo(fileText, ahead.position, counted, line);
    SecurityRecord record;
    record.line = line;
    if (!ReadTextItem(reader, record.level)) break;
    record.items = 1;
    if (ReadTextItem(reader, record.depositItem)) ++record.items;
    if (record.items == 2 && ReadTextItem(reader, record.loanItem)) ++record.items;
    records.push_back(record);
    if (record.items < 3 || ItemsEnded(reader)) break;
  }
  return records;
}

std::string SecurityRecordProblem(const SecurityRecord& record) {
  if (record.items < 3)
    return "the record for level \"" + record.level + "\" ends without its " +
           (record.items < 2 ? "savings and loan limits" : "loan limit");
  std::string problem = LimitProblem("savings", record.level, record.depositItem);
  if (problem.empty()) problem = LimitProblem("loan", record.level, record.loanItem);
  return problem;
}

SecurityLookup FindSecurityLimits(std::string_view fileText, std::string_view levelText) {
  for (const SecurityRecord& record : ReadSecurityRecords(fileText)) {
    // The comparison is of text, so "010" does not match "10". The first match decides even when
    // it is bad; a later duplicate is not tried.
    if (record.level != levelText) continue;
    SecurityLookup found;
    found.line = record.line;
    found.problem = SecurityRecordProblem(record);
    if (!found.problem.empty()) {
      found.status = SecurityLookupStatus::badRecord;
      return found;
    }
    found.status = SecurityLookupStatus::matched;
    found.limits = {record.level, RoundToInt16(NumberValue(record.depositItem)),
                    RoundToInt16(NumberValue(record.loanItem))};
    return found;
  }
  return {};
}
