/*
 * Carries out the sysop's local keys while a call is running. A key string is packed into one
 * code, and SysopKeys picks the action from it: adjust time or level, flip a switch, end the call,
 * or open a shell or chat. The shell and the chat interrupt whatever the caller was typing, so
 * both save the screen image, the cursor and inputText before printing anything, and finish
 * through ResumeInput. Inside a chat, Escape reaches the chat loop through inputText.
 */
#include "console/sysop_keys.h"

#include "console/caller_input.h"
#include "console/coloured_output.h"
#include "console/local_screen.h"
#include "console/prompts.h"
#include "console/status_line.h"
#include "door/door_context.h"
#include "door/door_exit.h"
#include "door/system_services.h"
#include "door/text_constants.h"
#include "platform/shell_runner.h"
#include "terminal/presenter.h"
#include "terminal/screen_model.h"

namespace {

enum KeyCodes : uint16_t {
  kEscape = 27,
  kAltX = 0x2D00,
  kAltN = 0x3100,
  kF3 = 0x3D00,
  kF4 = 0x3E00,
  kF5 = 0x3F00,
  kF7 = 0x4100,
  kF8 = 0x4200,
  kF9 = 0x4300,
  kF10 = 0x4400,
  kHome = 0x4700,
  kUp = 0x4800,
  kLeft = 0x4B00,
  kRight = 0x4D00,
  kDown = 0x5000,
};

// First byte low, second byte high: the bytes 0x00 0x42 give 0x4200, kF8, while a lone Escape
// gives 27. An empty key gives 0, and bytes after the second are ignored.
uint16_t CodeOf(const std::string& key) {
  unsigned low = key.empty() ? 0 : static_cast<unsigned char>(key[0]);
  unsigned high = key.size() < 2 ? 0 : static_cast<unsigned char>(key[1]);
  return static_cast<uint16_t>(low | (high << 8));
}

// Clearing keyHelpShown first makes ToggleKeyHelp draw the help. With the help already up, it
// would switch to the status line instead and hide the new Y or N.
void FlipAndShowHelp(DoorContext& door, bool& flag) {
  flag = !flag;
  door.keyHelpShown = false;
  ToggleKeyHelp(door);
}

// The same letter twice takes the flag back to a blank; the other letter replaces it: X, N, N
// leaves "N" and then " ".
void ToggleNextFlag(DoorContext& door, const std::string& letter) {
  if (CarriesSysopNextFlag(door.dropFileKind)) door.sysopNextFlag = door.sysopNextFlag == letter ? " " : letter;
  DrawStatusLine(door);
}

// The screen model is kept whatever this setting: it decides only what the
// door's own terminal shows, so a monitor keeps the caller's screen and the
// display comes back whole, not blank until new output fills it.
void ToggleLocalDisplay(DoorContext& door) {
  door.localEcho = !door.localEcho;
  // Wiped status rows are not repainted while localEcho is off, so they are drawn afresh here.
  if (door.localEcho) DrawStatusLine(door);
}

std::string ClockHoursMinutes(DoorContext& door) { return ClockTimeText(door).substr(0, 5); }

// Puts the interrupted input back on both screens.
void ResumeInput(DoorContext& door, const ScreenImage& image, int16_t row, int16_t col, const std::string& input) {
  RepaintFromImage(door, image);
  door.cursorRow = row;
  door.cursorCol = col;
  ShowText(door, "", {.row = row, .column = col});
  door.inputText = input;
}

// A runShell hook replaces everything below it. Otherwise the presenter may run the shell itself;
// if it declines, it is suspended around the shell. An empty SHELL counts as unset.
void RunShell(DoorContext& door) {
  if (door.platform.runShell != nullptr) {
    door.platform.runShell(door);
    return;
  }
  auto it = door.platform.environment.find("SHELL");
  std::string shell = it == door.platform.environment.end() || it->second.empty() ? "/bin/sh" : it->second;
  Presenter* presenter = door.platform.presenter;
  if (presenter != nullptr && presenter->RunSysopShell()) return;
  if (presenter != nullptr) presenter->Suspend();
  RunInteractiveShell(shell);
  if (presenter != nullptr) presenter->Resume();
}

}  // namespace

bool IsSysopKey(const std::string& key) {
  switch (CodeOf(key)) {
    case kUp: case kDown: case kLeft: case kRight: case kHome: case kF3: case kF4: case kF5: case kF7:
    case kF8: case kF9: case kF10: case kAltX: case kAltN: return key.size() == 2;
    default: return false;
  }
}

void SysopKeys(DoorContext& door, const std::string& key) {
  switch (CodeOf(key)) {
    case kUp:
      // The key help calls this key Time+: a lower sysopTimeAdjust leaves the caller more time.
      // DrawStatusLine recounts the minutes before DropFileInStep runs.
      door.sysopTimeAdjust = static_cast<int16_t>(door.sysopTimeAdjust - 5);
      DrawStatusLine(door);
      DropFileInStep(door);
      break;
    case kDown:
      door.sysopTimeAdjust = static_cast<int16_t>(door.sysopTimeAdjust + 5);
      DrawStatusLine(door);
      DropFileInStep(door);
      break;
    case kLeft: door.securityLevel -= 1; DrawStatusLine(door); break;
    case kRight: door.securityLevel += 1; DrawStatusLine(door); break;
    case kEscape:
      if (door.chatActive) door.inputText = kEscChar;
      break;
    case kHome: ToggleKeyHelp(door); break;
    case kF3: FlipAndShowHelp(door, door.printerToggle); break;
    case kF4: FlipAndShowHelp(door, door.pageBell); break;
    case kF5: SysopShell(door); break;
    case kF7: FlipAndShowHelp(door, door.callerAlarm); break;
    case kF8: DoorEnd(door, Farewell::shown, "the sysop sent the caller off");
    case kF9: ToggleLocalDisplay(door); break;
    case kF10:
      // A nested chat would clear chatActive on leaving, and Escape could then no longer end the
      // outer one.
      if (!door.chatActive) SysopChat(door);
      break;
    case kAltX: ToggleNextFlag(door, "X"); break;
    case kAltN: ToggleNextFlag(door, "N"); break;
    default: break;
  }
}

void SysopShell(DoorContext& door) {
  ScreenImage image{};
  SaveScreenImage(door, image);
  int16_t row = door.cursorRow, col = door.cursorCol;
  std::string input = door.inputText;
  NewLines(door, 1);
  ShowText(door, "Sysop has exited to DOS ...", {.foreground = 12, .background = 0, .lineBreak = true});
  NewLines(door, 1);
  // With the region no longer ending at row 23, RepaintWipedStatusRows stays idle; ClearScreen
  // below restores the region through DrawStatusLine.
  SetScrollRegion(door.screen, 1, kScreenRows);
  ClearRows(door.screen, 1, kScreenRows, 0x07);
  RunShell(door);
  ClearRows(door.screen, 1, kScreenRows, 0x07);
  // Shell time must not count as keyboard idleness: ten minutes, 600 seconds, would exceed the
  // 300-second default in TimeLimitReached.
  door.lastActivitySeconds = SecondsOfDay(door);
  ClearScreen(door, 0);
  NewLines(door, 2);
  ShowText(door, "I'm back. Thanks for waiting!", {.foreground = 11, .background = 0, .lineBreak = true, .centre = true});
  PressEnter(door);
  ResumeInput(door, image, row, col, input);
}

void SysopChat(DoorContext& door) {
  bool keptEcho = door.localEcho;
  door.localEcho = true;
  ScreenImage image{};
  SaveScreenImage(door, image);
  int16_t row = door.cursorRow, col = door.cursorCol;
  std::string input = door.inputText;
  ClearScreen(door, 0);
  ShowText(door, "Sysop CHAT active at " + ClockHoursMinutes(door), {.foreground = 15, .background = 0, .lineBreak = true});
  int startMinute = ClockMinuteOfDay(door);
  door.chatActive = true;
  door.cursorRow = 3;
  door.cursorCol = 1;
  for (;;) {
    SetCursor(door.screen, door.cursorRow, door.cursorCol);
    if (door.inputText == kEscChar) break;
    InputLine(door, {.echoForeground = 10, .autoEnter = true, .promptForeground = 11, .promptRow = door.cursorRow,
                     .promptColumn = door.cursorCol, .echo = true});
  }
  door.inputText.clear();
  NewLines(door, 2);
  ShowText(door, "Sysop CHAT ended at " + ClockHoursMinutes(door), {.foreground = 15, .background = 0, .lineBreak = true});
  int chatMinutes = ClockMinuteOfDay(door) - startMinute;
  if (chatMinutes < 0) chatMinutes += 1440;  // a chat across midnight
  // Chat minutes are given back to the caller: 23:50 to 00:10 is 10 - 1430 + 1440 = 20, so the
  // adjustment drops by 20.
  door.sysopTimeAdjust = static_cast<int16_t>(door.sysopTimeAdjust - chatMinutes);
  DrawStatusLine(door);
  if (chatMinutes != 0) DropFileInStep(door);
  door.chatActive = false;
  // The setting from before the chat wins, even if F9 changed it meanwhile.
  door.localEcho = keptEcho;
  PressEnter(door);
  ResumeInput(door, image, row, col, input);
}
