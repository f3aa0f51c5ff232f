/*
 * Prompts the caller to continue and fetches single keys, leaving a polled key in door.inputText.
 * A poll looks once at the caller's line or, in local mode, at the local keyboard. The key wait
 * repeats that poll, checking the time limits before it and acting on sysop keys after it, and
 * blocks only when no key came. The continue prompt leaves its waiting to InputLine.
 */
#include "console/prompts.h"

#include <utility>

#include "console/caller_input.h"
#include "console/coloured_output.h"
#include "console/local_screen.h"
#include "console/serial_port.h"
#include "console/sysop_keys.h"
#include "door/door_context.h"
#include "door/door_exit.h"
#include "door/error_log.h"
#include "door/system_services.h"

void PressEnter(DoorContext& door) {
  door.errorLocation = kAtPressEnter;
  bool ansi = door.ansiDetected;
  // Comes before the position is kept, because the ANSI prompt clears row 23 and the text there
  // must move on first.
  if (door.cursorRow == 23) NewLines(door, 1);
  int16_t keptRow = door.cursorRow;
  int16_t keptCol = door.cursorCol;
  if (ansi) {
    ClearToEndOfLine(door, 23, 1, 0);
    ShowText(door, " Press (%}ENTER}) to Continue ",
             {.foreground = 12, .background = 0, .row = 23, .column = 1, .centre = true, .colourCodes = true});
  } else {
    if (door.cursorRow < 23) NewLines(door, 1);
    ShowText(door, std::string(27, ' ') + " Press (ENTER) to Continue ", {.foreground = 15});
  }
  door.suppressInputNewline = true;
  InputLine(door, {.maxLength = 80, .promptForeground = 11});
  if (ansi) {
    ClearToEndOfLine(door, 23, 1, 0);
    door.cursorRow = keptRow;
    door.cursorCol = keptCol;
  }
}

void PollInput(DoorContext& door) {
  door.errorLocation = kAtPollInput;
  door.inputText.clear();
  std::string c;
  if (!door.localMode) {
    if (SerialCarrierLost(door)) CarrierLost(door);
    c = CallerKeyText(SerialReadChar(door));
    if (door.fossilMode && c == "*") c.clear();
    if (!c.empty()) KeyCode(door, c);
  }
  // SerialReadChar gives 0 when nothing waits, so a NUL counts as no key.
  if (c == std::string(1, '\0')) c.clear();
  if (door.localMode) c = TakeLocalKey(door);
  door.inputText = c;
}

std::string WaitKey(DoorContext& door) {
  // A caller who walked away must not keep the node: the same keyboard
  // time-out and time limit as a line input.
  door.lastActivitySeconds = SecondsOfDay(door);
  int32_t refreshedAt = -1;
  for (;;) {
    CheckTimeLimits(door, door.lastActivitySeconds);
    RefreshStatusLineAtMark(door, refreshedAt);
    PollInput(door);
    // The sysop keys act here too, where callers spend most of their time;
    // in remote mode the local keyboard gives nothing else.
    std::string sysopKey;
    // In remote mode a local key comes only from here; in local mode PollInput has already taken
    // it, so a sysop key is removed from inputText and the wait goes on.
    if (!door.localMode) sysopKey = TakeLocalKey(door);
    else if (IsSysopKey(door.inputText)) sysopKey = std::exchange(door.inputText, "");
    if (!sysopKey.empty()) {
      // Kept aside so that a caller's key from the same pass survives whatever the sysop key's
      // handling leaves in inputText.
      std::string callerKey = door.inputText;
      door.lastActivitySeconds = SecondsOfDay(door);
      KeyCode(door, sysopKey);
      SysopKeys(door, sysopKey);
      door.inputText = callerKey;
    }
    if (!door.inputText.empty()) break;
    WaitForNextPass(door);
  }
  std::string key = door.inputText;
  for (char& ch : key)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  return key;
}
