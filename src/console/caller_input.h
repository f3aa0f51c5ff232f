// The door's one line-input routine and its time limits.
#pragma once

#include <cstdint>
#include <string>

struct DoorContext;
struct InputState;

struct InputOptions {
  int16_t maxLength = 0;      // 0: no limit
  int32_t maxWait = 0;        // seconds; 0: none; the result is "-1" when it passes
  int16_t echoForeground = 0;
  int16_t echoBackground = 0;
  bool autoEnter = false;    // the input ends by itself at maxLength
  std::string prompt = "";
  int16_t promptForeground = 0;
  int16_t promptBackground = 0;
  int16_t promptRow = 0;
  int16_t promptColumn = 0;
  bool echo = false;         // the caller sees what he types
};

// Leaves the result in door.inputText.
void InputLine(DoorContext& door, const InputOptions& options);
void CheckTimeLimits(DoorContext& door, int32_t& lastActivitySeconds);
// The wait between two passes of an input loop: until a caller byte, a
// local key, a hang-up, or the mark of the next pass at which a time rule
// can act (or `ownLimitSeconds` ahead when that is sooner and above 0).
void WaitForNextPass(DoorContext& door, int32_t ownLimitSeconds = 0);
void KeyCode(InputState& input, const std::string& key);
// A byte from the caller as the input routines take it: DEL, which most
// terminals send for the Backspace key, is a backspace (8).
std::string CallerKeyText(int16_t code);
// Redraws the status line once at each 30-second mark of the clock, and
// at once when someone starts to see it; `refreshedAt` (the second of the
// last refresh, -1 at first) belongs to the waiting loop that calls it.
void RefreshStatusLineAtMark(DoorContext& door, int32_t& refreshedAt);
