#include "screens/error_screen.h"

#include <cstdint>
#include <string>

#include "console/local_screen.h"
#include "door/door_context.h"
#include "door/door_exit.h"
#include "door/error_log.h"
#include "door/system_services.h"
#include "terminal/screen_model.h"

void ShowErrorBanner(ScreenState& local) {
  // On the PC these went straight to the screen whatever the display
  // setting: the sysop must read them on his own terminal too.
  local.errorScreenShown = true;
  ScreenModel& screen = local.screen;
  ClearRows(screen, 1, kScreenRows, 0x07);
  SetCursor(screen, 1, 1);
  ConsoleWrite(screen, "\a");
  uint8_t attribute = 0;
  PackColour(31, 4, attribute);  // blinking bright white on red
  BlockLetters(local, "ERROR!", "#", 8, 20, attribute);
  SetCursor(screen, 20, 20);
}

void ShowLoggedError(DoorContext& door, const CallEnd& end) {
  // A hang-up while the error is on screen must neither hide the error nor
  // hand the drop file back.
  ArmCarrierEvent(door, false);
  std::string text = ErrorText(end.errorNumber);
  ScreenModel& screen = door.screen;
  ShowErrorBanner(door);
  screen.attribute = 0x8C;  // blinking light red on black
  ConsoleWrite(screen, text);
  screen.attribute = 0x0F;
  ConsoleWrite(screen, "  Aborting.......\r\n");
  FailureCause shown = end.cause;
  if (shown.reason.empty()) shown.reason = text;
  screen.attribute = 0x07;
  ConsoleWrite(screen, FailureLine(shown));
  if (!end.afterwards.empty()) {
    SetCursor(screen, 22, 1);
    ConsoleWrite(screen, end.afterwards.substr(0, 79));
  }
  ReportLoggedError(door, end.errorNumber, end.locationCode, shown, end.afterwards);
  DelaySecondsOrLocalKey(door, 2);
  AppendToErrorLog(door, end.errorNumber, end.locationCode);
}
