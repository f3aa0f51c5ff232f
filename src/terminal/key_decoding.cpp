/*
 * Turns one batch of terminal keys into PC key strings and feeds them to a bounded queue.
 * DecodeTerminalKeys walks the batch by index: at an ESC it looks ahead for an undecoded sequence,
 * then for an Alt combination, and otherwise translates the single key. Sequence finals and
 * numbers are mapped back to key kinds or function key numbers, so both routes share one set of
 * scan codes. An empty string means "no PC code" throughout and never reaches the result.
 * QueueLocalKeys then hands back whatever did not fit.
 */
#include "terminal/key_decoding.h"

#include <algorithm>
#include <cstdint>

#include "terminal/cp437.h"

namespace {

constexpr char32_t kEscape = 27;

// The NUL is built with a count because a "\0" literal would convert to an empty string; the
// result is always two bytes long.
std::string Extended(uint8_t scanCode) { return std::string(1, '\0') + static_cast<char>(scanCode); }

// Scan codes of the letter keys, 'A' to 'Z', as the PC keyboard numbers them.
constexpr uint8_t kLetterScanCodes[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                          0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                          0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

// Alt with a letter or digit, or "" when the PC has no Alt code for it.
std::string AltKey(char32_t code) {
  if (code >= 'a' && code <= 'z') return Extended(kLetterScanCodes[code - 'a']);
  if (code >= 'A' && code <= 'Z') return Extended(kLetterScanCodes[code - 'A']);
  // The digit row runs on from '1' at 0x78 to '9' at 0x80, and '0' comes last at 0x81, hence its
  // own line.
  if (code >= '1' && code <= '9') return Extended(static_cast<uint8_t>(0x78 + (code - '1')));
  if (code == '0') return Extended(0x81);
  return "";
}

std::string FunctionKey(char32_t number) {
  // The scan codes come in two runs: 1 to 10 give 0x3B to 0x44, while 11 and 12 give 0x85 and
  // 0x86. Zero and numbers above 12 yield "".
  if (number >= 1 && number <= 10) return Extended(static_cast<uint8_t>(0x3B + (number - 1)));
  if (number == 11 || number == 12) return Extended(static_cast<uint8_t>(0x85 + (number - 11)));
  return "";
}

std::string CharacterKey(char32_t code) {
  if (code == '\n' || code == '\r') return "\r";
  // Terminals differ in whether Backspace sends DEL or BS, so both become the one PC code. This
  // must come before the CP437 lookup.
  if (code == 127 || code == 8) return "\b";
  int character = Cp437OfUnicode(code);
  if (code < 32) character = static_cast<int>(code);  // control keys are their own codes
  // A negative value marks a character that CP437 lacks, and such a key is dropped.
  return character < 0 ? "" : std::string(1, static_cast<char>(character));
}

std::string SingleKey(const TerminalKey& key) {
  switch (key.kind) {
    case TerminalKeyKind::kCharacter: return CharacterKey(key.code);
    case TerminalKeyKind::kUp: return Extended(0x48);
    case TerminalKeyKind::kDown: return Extended(0x50);
    case TerminalKeyKind::kLeft: return Extended(0x4B);
    case TerminalKeyKind::kRight: return Extended(0x4D);
    case TerminalKeyKind::kHome: return Extended(0x47);
    case TerminalKeyKind::kEnd: return Extended(0x4F);
    case TerminalKeyKind::kPageUp: return Extended(0x49);
    case TerminalKeyKind::kPageDown: return Extended(0x51);
    case TerminalKeyKind::kInsert: return Extended(0x52);
    case TerminalKeyKind::kDelete: return Extended(0x53);
    case TerminalKeyKind::kFunction: return FunctionKey(key.code);
    case TerminalKeyKind::kBackspace: return "\b";
    case TerminalKeyKind::kEnter: return "\r";
    case TerminalKeyKind::kOther: return "";
  }
  return "";
}

bool IsCharacter(const TerminalKey& key, char32_t code) {
  return key.kind == TerminalKeyKind::kCharacter && key.code == code;
}

// The key of ESC [ n ~ (the VT220 editing and function keys).
std::string TildeKey(int number) {
  switch (number) {
    case 1: case 7: return SingleKey({TerminalKeyKind::kHome, 0});
    case 2: return SingleKey({TerminalKeyKind::kInsert, 0});
    case 3: return SingleKey({TerminalKeyKind::kDelete, 0});
    case 4: case 8: return SingleKey({TerminalKeyKind::kEnd, 0});
    case 5: return SingleKey({TerminalKeyKind::kPageUp, 0});
    case 6: return SingleKey({TerminalKeyKind::kPageDown, 0});
    default: break;
  }
  // The position in this table, plus one, is the function key's number; 16 and 22 are gaps in the
  // numbering. So 17 at index 5 is F6, and 24 at index 11 is F12.
  constexpr int kFunctionNumbers[] = {11, 12, 13, 14, 15, 17, 18, 19, 20, 21, 23, 24};
  for (int i = 0; i < 12; ++i)
    if (kFunctionNumbers[i] == number) return FunctionKey(static_cast<char32_t>(i + 1));
  return "";
}

// The key of ESC [ final or ESC O final, as xterm-like terminals send them.
std::string FinalKey(char32_t final) {
  switch (final) {
    case 'A': return SingleKey({TerminalKeyKind::kUp, 0});
    case 'B': return SingleKey({TerminalKeyKind::kDown, 0});
    case 'C': return SingleKey({TerminalKeyKind::kRight, 0});
    case 'D': return SingleKey({TerminalKeyKind::kLeft, 0});
    case 'H': return SingleKey({TerminalKeyKind::kHome, 0});
    case 'F': return SingleKey({TerminalKeyKind::kEnd, 0});
    // P to S are consecutive, so the subtraction gives F1 to F4.
    case 'P': case 'Q': case 'R': case 'S': return FunctionKey(final - 'P' + 1);
    default: return "";
  }
}

// A sequence the terminal library left undecoded, starting at `i` (the "["
// or "O" after ESC): sets *key to its PC code ("" when unknown) and returns
// the index just past it.
size_t DecodeSequence(const std::vector<TerminalKey>& batch, size_t i, std::string* key) {
  if (IsCharacter(batch[i], 'O')) {
    if (i + 1 < batch.size() && batch[i + 1].kind == TerminalKeyKind::kCharacter) *key = FinalKey(batch[i + 1].code);
    // Skips the "O" and its final. When "O" ends the batch this is one past the size, which the
    // caller's `i < batch.size()` test tolerates.
    return i + 2;
  }
  int number = 0;
  for (++i; i < batch.size(); ++i) {
    const TerminalKey& part = batch[i];
    // A key the library did decode cannot belong to the sequence; its own index is returned so
    // that the caller decodes it next.
    if (part.kind != TerminalKeyKind::kCharacter) return i;
    // The cap keeps a long run of digits from overflowing the int. ESC [ 1 5 ~ builds 1, then 15,
    // which TildeKey turns into F5.
    if (part.code >= '0' && part.code <= '9') number = std::min(number * 10 + static_cast<int>(part.code - '0'), 999);
    // Bytes 0x40 to 0x7E end a sequence. Other characters, such as ";", are passed over, and a
    // letter final ignores the number, so ESC [ 1 ; 5 A is plain Up.
    if (part.code >= 0x40 && part.code <= 0x7E) {
      *key = part.code == '~' ? TildeKey(number) : FinalKey(part.code);
      return i + 1;
    }
  }
  return i;
}

}  // namespace

std::vector<std::string> DecodeTerminalKeys(const std::vector<TerminalKey>& batch) {
  std::vector<std::string> decoded;
  for (size_t i = 0; i < batch.size();) {
    const TerminalKey& key = batch[i];
    bool escape = IsCharacter(key, kEscape);
    // Must be tested before Alt, since AltKey would accept the "O" as a letter.
    if (escape && i + 1 < batch.size() && (IsCharacter(batch[i + 1], '[') || IsCharacter(batch[i + 1], 'O'))) {
      std::string sequenceKey;
      i = DecodeSequence(batch, i + 1, &sequenceKey);
      if (!sequenceKey.empty()) decoded.push_back(sequenceKey);
      continue;
    }
    std::string alt = escape && i + 1 < batch.size() && batch[i + 1].kind == TerminalKeyKind::kCharacter
                          ? AltKey(batch[i + 1].code) : "";
    // An ESC before a character without an Alt code stands alone: only one key is consumed, and
    // the next round decodes that character by itself. ESC then "a" consumes both and gives NUL,
    // 0x1E.
    std::string code = alt.empty() ? SingleKey(key) : alt;
    i += alt.empty() ? 1 : 2;
    if (!code.empty()) decoded.push_back(code);
  }
  return decoded;
}

std::vector<std::string> QueueLocalKeys(std::deque<std::string>& keys, const std::vector<std::string>& decoded) {
  // Counts the keys moved, so the rest keeps its order. With 60 keys queued and 6 decoded, 4 go in
  // and the last 2 are returned.
  size_t taken = 0;
  while (taken < decoded.size() && keys.size() < kLocalKeyQueueLimit) keys.push_back(decoded[taken++]);
  return {decoded.begin() + static_cast<std::ptrdiff_t>(taken), decoded.end()};
}
