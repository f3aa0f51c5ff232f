/*
 * Finds the deposit and loan limits of one security level in a text of items. The text is read as
 * a flat run of threes, level, deposit and loan, where a line break ends an item just as a comma
 * does. The reading functions share the position in ItemReader and move it forward; ItemsEnded
 * looks ahead on a copy instead.
 */
#include "bank/security_limits.h"

#include "door/system_services.h"

namespace {

constexpr char kEndOfText = 0x1A;

// Byte 0x1A is the DOS end-of-file mark, so text behind it is not read. The bounds test must come
// first to keep the index valid.
bool AtTextEnd(const ItemReader& reader) {
  return reader.position >= reader.text.size() || reader.text[reader.position] == kEndOfText;
}

bool AtLineEnd(const ItemReader& reader) {
  return AtTextEnd(reader) || reader.text[reader.position] == '\r' || reader.text[reader.position] == '\n';
}

// Commas are not skipped here, so "5,,7" keeps its empty middle item.
void SkipBlanksAndLineBreaks(ItemReader& reader) {
  while (!AtTextEnd(reader)) {
    char c = reader.text[reader.position];
    if (c != ' ' && c != '\r' && c != '\n') break;
    ++reader.position;
  }
}

// Past the comma or the line end (CR, LF or CR LF) that ends an item.
void SkipItemEnd(ItemReader& reader) {
  // Staying put matters: stepping over 0x1A would let the next read go on behind it.
  if (AtTextEnd(reader)) return;
  char c = reader.text[reader.position++];
  if (c == '\r' && !AtTextEnd(reader) && reader.text[reader.position] == '\n') ++reader.position;
}

std::string UnquotedItem(ItemReader& reader) {
  size_t start = reader.position;
  while (!AtLineEnd(reader) && reader.text[reader.position] != ',') ++reader.position;
  std::string item(reader.text.substr(start, reader.position - start));
  // For an empty item the search gives npos, and npos + 1 wraps to 0, so the erase is still valid.
  item.erase(item.find_last_not_of(' ') + 1);
  return item;
}

std::string QuotedItem(ItemReader& reader) {
  // Steps over the opening quote. Commas and blanks inside the quotes are kept, and a missing
  // closing quote ends the item at the line end.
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

SecurityLookup FindSecurityLimits(std::string_view fileText, std::string_view levelText) {
  ItemReader reader{fileText};
  for (;;) {
    std::string level;
    double deposit = 0;
    double loan = 0;
    // A group cut short by the end of the text counts as not found, even if its level would match.
    if (!ReadTextItem(reader, level) || !ReadNumberItem(reader, deposit) || !ReadNumberItem(reader, loan))
      return {};
    // Levels are compared as text, so "020" does not match "20". The first match ends the search.
    if (level == levelText) {
      SecurityLookup found;
      bool depositFits = false;
      bool loanFits = false;
      found.limits = {level, RoundToInt16(deposit, &depositFits), RoundToInt16(loan, &loanFits)};
      // A limit such as 40000 does not fit 16 bits and makes the whole match outOfRange.
      found.status = depositFits && loanFits ? SecurityLookupStatus::matched : SecurityLookupStatus::outOfRange;
      return found;
    }
    if (ItemsEnded(reader)) return {};
  }
}
