// What the caller and the sysop type, as the input routines (console/)
// take it; the bank reads inputText and sets activity.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

struct InputState {
  std::deque<std::string> localKeys;  // sysop keys decoded, not yet taken
  std::string inputText;
  int16_t lastKeyCode = 0;
  bool suppressInputNewline = false; // one-shot: the next input ends without a new line
  bool literalNext = false;          // one-shot: the next output leaves colour codes as they are
  bool chatActive = false;           // while the sysop chats
  std::string activity;              // what the caller is at ("menu", "safe"), for a monitor
};
