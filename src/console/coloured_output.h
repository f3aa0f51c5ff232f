// Every text the caller sees: positioned, coloured, centred, with the
// embedded colour-code language, mirrored on the local screen.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct DoorContext;

// ShowText's options; row and column 0 keep the tracked cursor.
struct TextStyle {
  int16_t foreground = 0;
  int16_t background = 0;
  int16_t blink = 0;
  int16_t beep = 0;
  int16_t row = 0;
  int16_t column = 0;
  int16_t lineBreak = 0;
  int16_t centre = 0;
  int16_t letterCase = 0;   // 1 upper, -1 lower
  int16_t colourCodes = 0;
  // A typed character's echo: the caller's line gets only what his screen
  // lacks (the address, the colour), and the colour stays set for the next
  // one; the reset follows before anything else is sent.
  bool echo = false;
};

void ShowText(DoorContext& door, const std::string& text, const TextStyle& style);

struct AnsiColourParts {
  std::string foregroundPart;  // ESC "[1;31;"
  std::string backgroundPart;  // "40m"
};
AnsiColourParts AnsiColourCodes(const DoorContext& door, int16_t foreground, int16_t background);

void NewLines(DoorContext& door, int16_t count);
void ClearScreen(DoorContext& door, int16_t background);

// Writes bytes to the local screen as the console device would (through the
// ANSI interpreter), answering nothing.
void LocalConsoleWrite(DoorContext& door, std::string_view bytes);
