// The sysop terminal's keys as PC key codes: an ordinary key is its CP437
// byte, an extended key is NUL followed by the PC scan code.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <vector>

enum class TerminalKeyKind {
  kCharacter,  // code is the Unicode character typed
  kUp, kDown, kLeft, kRight, kHome, kEnd, kPageUp, kPageDown, kInsert, kDelete,
  kFunction,   // code is the function key's number, 1 and up
  kBackspace,
  kEnter,
  kOther,      // a key the PC keyboard has no code for
};

struct TerminalKey {
  TerminalKeyKind kind = TerminalKeyKind::kCharacter;
  char32_t code = 0;
};

// Sysop keys kept waiting at most; a stuck key cannot fill memory.
constexpr size_t kLocalKeyQueueLimit = 64;

// PC key codes of one batch of keys read together. ESC directly followed by
// a letter or digit is that key with Alt (a terminal's way to send Alt); ESC
// last in the batch is the Escape key itself; cursor and function key
// sequences the terminal library left undecoded are decoded here, other
// escape sequences are dropped.
std::vector<std::string> DecodeTerminalKeys(const std::vector<TerminalKey>& batch);

// Appends decoded keys while the queue has room and returns, in order, those
// that found it full, for the caller to keep until there is room again.
std::vector<std::string> QueueLocalKeys(std::deque<std::string>& keys, const std::vector<std::string>& decoded);
