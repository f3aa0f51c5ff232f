#include "dropfiles/drop_file_dispatch.h"

#include "console/local_screen.h"
#include "core/door_context.h"
#include "core/door_exit.h"
#include "core/error_log.h"
#include "core/system_services.h"
#include "dropfiles/door_sys.h"
#include "dropfiles/drop_file_text.h"
#include "dropfiles/pcboard_sys.h"
#include "dropfiles/users_sys.h"
#include "platform/screen_model.h"

namespace {

// The drop file named on configuration line 1 is none the door knows.
[[noreturn]] void ConfigurationError(DoorContext& door) {
  ConsoleWrite(door.screen, "\a");
  ConsoleWrite(door.screen,
               "\r\n"
               "Configuration error!  You must specify the path to one of the following:\r\n"
               "USERS.SYS, PCBOARD.SYS, DOOR.SYS, CALLINFO.BBS, USERINFO.DAT,\r\n"
               "DORINFOx.DEF, SFDOORS.DAT, GTUSER.BBS or TRIBBS.SYS\r\n");
  DelaySeconds(door, 3);
  EndProgram(door, 0);
}

// Fields every format leaves to the dispatcher.
void CompleteCallerFields(DoorContext& door) {
  size_t blank = door.userFullName.find(' ');
  if (door.userFirstName.empty() && blank != std::string::npos) door.userFirstName = door.userFullName.substr(0, blank);
  door.localMode = door.callerBaud == "LOCAL" ? 1 : 0;
}

// At the end of the door the BBS must hear that its file was not updated.
void UnknownKindScreen(DoorContext& door) {
  ConsoleWrite(door.screen, "\a");
  ClearRows(door.screen, 1, kScreenRows, 0x07);
  uint8_t attribute = 0;
  PackColour(31, 4, attribute);  // blinking bright white on red
  BlockLetters(door, "ERROR!", "#", 8, 20, attribute);
  SetCursor(door.screen, 20, 20);
  door.screen.attribute = 0x07;
  ConsoleWrite(door.screen, "Error writing System File!!");
  DelaySeconds(door, 4);
}

}  // namespace

void ReadDropFile(DoorContext& door) {
  std::string path = UpperCased(door.dropFilePath);
  if (EndsWith(path, "PCBOARD.SYS")) ReadPcboardSys(door);
  else if (EndsWith(path, "USERS.SYS")) ReadUsersSys(door);
  else if (EndsWith(path, "DOOR.SYS")) ReadDoorSys(door);
  else ConfigurationError(door);
  CompleteCallerFields(door);
}

void WriteDropFile(DoorContext& door) {
  switch (door.dropFileKind) {
    case 1: WritePcboardSys(door); break;
    case 2: WriteUsersSys(door); break;
    case 3: WriteDoorSys(door); break;
    default: UnknownKindScreen(door); break;
  }
}

void RequireDropFile(DoorContext& door, const std::string& path, int16_t locationCode) {
  if (FileExists(path)) return;
  ClearRows(door.screen, 1, kScreenRows, 0x07);
  SetCursor(door.screen, 1, 1);
  ConsoleWrite(door.screen, "\a");
  door.screen.attribute = 0x0C;  // bright red on black
  SetCursor(door.screen, 19, 20);
  ConsoleWrite(door.screen, "Error reading System File!!");
  door.screen.attribute = 0x07;
  DelaySecondsOrLocalKey(door, 4);
  LogError(door, kErrFileNotFound, locationCode);
}
