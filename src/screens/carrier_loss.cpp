/*
 * Marks the door as being in a carrier loss, disarms the carrier event before anything is drawn,
 * then writes a two-colour notice on the cleared local screen.
 */
#include "screens/carrier_loss.h"

#include "console/coloured_output.h"
#include "door/door_context.h"
#include "door/door_exit.h"
#include "door/error_log.h"
#include "terminal/screen_model.h"

void ShowCarrierLost(DoorContext& door) {
  door.errorLocation = kAtCarrierLost;
  door.inCarrierLost = true;
  ArmCarrierEvent(door, false);
  ClearScreen(door, 0);
  ScreenModel& screen = door.screen;
  screen.attribute = 0x0C;
  SetCursor(screen, 10, 20);
  ConsoleWrite(screen, "Carrier lost ...");
  screen.attribute = 0x0B;
  ConsoleWrite(screen, " Loading " + door.bbsName + "\r\n");
}
