// Every text the caller sees: positioned, coloured, centred, with the
// embedded colour-code language, mirrored on the local screen.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct CallIdentity;
struct DoorContext;

enum class LetterCase : int8_t { asGiven, upper, lower };

// ShowText's options; row and column 0 keep the tracked cursor.
struct TextStyle {
  int16_t foreground = 0;
  int16_t background = 0;
  bool blink = false;
  bool beep = false;        // the bell after the text, to the caller only
  int16_t row = 0;
  int16_t column = 0;
  bool lineBreak = false;
  bool centre = false;
  LetterCase letterCase = LetterCase::asGiven;
  bool colourCodes = false; // the text's colour-code pairs are read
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
AnsiColourParts AnsiColourCodes(const CallIdentity& call, int16_t foreground, int16_t background);

void NewLines(DoorContext& door, int16_t count);
void ClearScreen(DoorContext& door, int16_t background);

// Writes bytes to the local screen as the console device would (through the
// ANSI interpreter), answering nothing.
void LocalConsoleWrite(DoorContext& door, std::string_view bytes);
