/*
 * Puts up the bank's full-screen pictures and its one-line notices, clearing the screen before
 * each. ShowHelp asks for ENTER itself; ShowBackground and ShowNotice return without a prompt, so
 * their callers decide how long the text stays.
 */
#include "bank/help_screens.h"

#include "console/coloured_output.h"
#include "console/prompts.h"
#include "door/door_context.h"
#include "door/system_services.h"
#include "screens/ansi_file.h"

std::string GreetingText(int hour) {
  if (hour < 12) return "Good Morning ";
  if (hour < 18) return "Good Afternoon ";
  return "Good Evening ";
}

void ShowHelp(DoorContext& door) {
  ClearScreen(door, 0);
  ShowAnsiFile(door, "help.ans", true);
  PressEnter(door);
}

void ShowBackground(DoorContext& door) {
  ClearScreen(door, 0);
  ShowAnsiFile(door, "bkgrnd.ans", true);
  // The first two characters of the clock text are taken as the hour: "15" gives 15, hence "Good
  // Afternoon ".
  int hour = RoundToInt16(NumberValue(ClockTimeText(door).substr(0, 2)));
  // The pair of "~" sets the first name apart in its own colour.
  ShowText(door, GreetingText(hour) + "~" + door.userFirstName + "~",
           TextStyle{.foreground = 0, .background = 7, .row = 5, .centre = true, .colourCodes = true});
}

void ShowNotice(DoorContext& door, const std::string& text, int16_t foreground, bool beep) {
  ClearScreen(door, 0);
  ShowText(door, text,
           TextStyle{.foreground = foreground, .background = 0, .beep = beep, .row = 12, .centre = true, .colourCodes = true});
}
