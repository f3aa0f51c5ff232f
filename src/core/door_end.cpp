#include "core/door_end.h"

#include <cmath>

#include "console/coloured_output.h"
#include "console/serial_port.h"
#include "console/status_line.h"
#include "core/door_context.h"
#include "core/text_cutting.h"
#include "core/door_exit.h"
#include "dropfiles/drop_file_dispatch.h"

namespace {

// Blanks that centre a text of this length on 80 columns, halves to even.
std::string Margin(const std::string& measured) {
  size_t length = std::min<size_t>(measured.size(), 78);
  double margin = std::nearbyint((80.0 - static_cast<double>(length)) / 2.0);
  return std::string(static_cast<size_t>(margin), ' ');
}

void ShowFarewell(DoorContext& door) {
  bool ansi = door.ansiDetected == -1;
  NewLines(door, 1);
  std::string thanks = "Thank you for using ^" + door.doorTitle + "^";
  if (ansi) {
    ShowText(door, thanks, {.foreground = 14, .lineBreak = 1, .centre = 1, .colourCodes = 1});
  } else {
    ShowText(door, Margin("Thank YOU FOR USING " + door.doorTitle) + thanks,
             {.foreground = 14, .lineBreak = 1, .colourCodes = 1});
  }
  NewLines(door, 1);
  std::string bbs = Trimmed(door.bbsName);
  std::string wait = "Please wait while |" + bbs + "| reloads.";
  if (ansi) {
    ShowText(door, wait, {.foreground = 11, .centre = 1, .colourCodes = 1});
  } else {
    ShowText(door, Margin("PLEASE WAIT WHILE " + bbs + " RELOADS.") + wait, {.foreground = 11, .colourCodes = 1});
  }
  ShowText(door, " ", {.foreground = 15, .lineBreak = 1});
}

}  // namespace

void DoorEnd(DoorContext& door, const std::string& mode) {
  door.errorLocation = 1000;
  // The door is ending already: a line that drops now only loses the farewell.
  ArmCarrierEvent(door, false);
  if (door.configFile.is_open()) door.configFile.close();
  if (door.commandLineLocal) {
    LocalConsoleWrite(door, "\r\nReturning you to DOS\r\n");
    EndProgram(door, 0);
  }
  if (mode == "Y" || mode == "y") {
    door.errorLocation = 1010;
    ShowFarewell(door);
  }
  door.errorLocation = 1020;
  // With the local display off nothing else has counted the minutes since
  // the last transaction; the BBS must get them as they stand now.
  RunTimeAccounting(door);
  WriteDropFile(door);
  if (door.localMode == 0) SerialClose(door);
  EndProgram(door, 0);
}
