// The help screen, the common background picture with its greeting, and
// the bank's one-line notices.
#pragma once

#include <cstdint>
#include <string>

struct DoorContext;

// "Good Morning ", "Good Afternoon " or "Good Evening " for an hour 0 to 23.
std::string GreetingText(int hour);

// Clears the screen, shows "help.ans" and waits for ENTER.
void ShowHelp(DoorContext& door);

// Clears the screen, shows "bkgrnd.ans" and greets the caller by first name.
void ShowBackground(DoorContext& door);

// Clears the screen and shows `text` centred on row 12 with colour codes.
void ShowNotice(DoorContext& door, const std::string& text, int16_t foreground, bool beep);
