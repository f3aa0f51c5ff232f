#include "dropfiles/drop_file_dispatch.h"

#include <algorithm>
#include <optional>

#include "console/local_screen.h"
#include "door/door_context.h"
#include "door/door_exit.h"
#include "door/error_log.h"
#include "door/system_services.h"
#include "door/text_cutting.h"
#include "dropfiles/call_info.h"
#include "dropfiles/door32_sys.h"
#include "dropfiles/door_sys.h"
#include "dropfiles/dor_info.h"
#include "dropfiles/drop_file_text.h"
#include "dropfiles/gt_user.h"
#include "dropfiles/pcboard_sys.h"
#include "dropfiles/sf_doors.h"
#include "dropfiles/tri_bbs.h"
#include "dropfiles/user_info.h"
#include "dropfiles/users_sys.h"
#include "platform/clock.h"
#include "platform/dos_files.h"
#include "screens/error_screen.h"
#include "terminal/screen_model.h"

namespace {

constexpr int64_t kStaleDropFileSeconds = 60 * 60;

// The drop file named on configuration line 1 is none the door knows.
[[noreturn]] void ConfigurationError(DoorContext& door) {
  // Read before any drop file could say whether the display is on.
  door.errorScreenShown = true;
  ConsoleWrite(door.screen, "\a");
  ConsoleWrite(door.screen,
               "\r\n"
               "Configuration error!  You must specify the path to one of the following:\r\n"
               "USERS.SYS, PCBOARD.SYS, DOOR.SYS, CALLINFO.BBS, USERINFO.DAT,\r\n"
               "DORINFOx.DEF, SFDOORS.DAT, GTUSER.BBS or TRIBBS.SYS\r\n");
  FailureCause cause{ShownPath(door, door.dropFilePath),
                     "unknown drop-file name (line 1 of " + ShownPath(door, door.configPath) + ")"};
  ReportConfigurationError(door, cause);
  ConsoleWrite(door.screen, FailureLine(cause) + "\r\n");
  DelaySeconds(door, 3);
  EndProgram(door, kSetUpExitCode);
}

// USERINFO.DAT completes the DOOR.SYS of its own directory.
void ReadUserInfoWithDoorSys(DoorContext& door) {
  std::string userInfoPath = door.dropFilePath;
  door.dropFilePath = LeftPart(userInfoPath, userInfoPath.size() - 12) + "DOOR.SYS";
  ReadDoorSys(door);
  door.dropFilePath = userInfoPath;
  ReadUserInfo(door);
}

// GTUSER.BBS has no port or node: configuration lines 5 and 6 give them.
void ReadGtUserWithConfiguration(DoorContext& door) {
  std::string line;
  if (ReadConfigurationLine(door, line)) door.comPort = NumberValue16(line);
  if (ReadConfigurationLine(door, line)) door.nodeNumber = NumberValue16(line);
  door.comPort = std::max<int16_t>(door.comPort, 1);
  door.nodeNumber = std::max<int16_t>(door.nodeNumber, 1);
  ReadGtUser(door);
}

// Fields every format leaves to the dispatcher.
void CompleteCallerFields(DoorContext& door) {
  size_t blank = door.userFullName.find(' ');
  if (door.userFirstName.empty() && blank != std::string::npos) door.userFirstName = door.userFullName.substr(0, blank);
  door.localMode = door.callerBaud == "LOCAL" ? 1 : 0;
}

// A BBS writes the drop file just before it starts the door: an old one
// was left by an earlier call, perhaps another caller's on a shared node,
// and the BBS is most likely set to write another type.
void NoteStaleDropFile(DoorContext& door) {
  if (door.platform.clock == nullptr) return;
  std::optional<int64_t> age = DosFileAgeSeconds(door.dropFilePath, door.platform.clock->Now());
  if (!age || *age <= kStaleDropFileSeconds) return;
  int64_t minutes = *age / 60;
  std::string ageText = minutes < 120 ? Counted(minutes, "minute")
                        : minutes < 48 * 60 ? Counted(minutes / 60, "hour")
                                            : Counted(minutes / (24 * 60), "day");
  NoteToSystemLog(door, ShownPath(door, door.dropFilePath) + " was written " + ageText +
                            " ago, not for this call: check the drop-file type the BBS writes");
  FailureCause stale{ShownPath(door, door.dropFilePath), "written " + ageText + " ago, not for this call"};
  ConsoleWrite(door.screen, "\r\nNote: " + FailureLine(stale) + "\r\n");
}

// At the end of the door the BBS must hear that its file was not updated.
void UnknownKindScreen(DoorContext& door) {
  ShowErrorBanner(door);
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
  else if (EndsWith(path, "CALLINFO.BBS")) ReadCallInfo(door);
  else if (RightPart(path, 12).find("DORINFO") != std::string::npos) ReadDorInfo(door);
  else if (EndsWith(path, "SFDOORS.DAT")) ReadSfDoors(door);
  else if (EndsWith(path, "USERINFO.DAT")) ReadUserInfoWithDoorSys(door);
  else if (EndsWith(path, "GTUSER.BBS")) ReadGtUserWithConfiguration(door);
  else if (EndsWith(path, "TRIBBS.SYS")) ReadTriBbs(door);
  else if (EndsWith(path, "DOOR32.SYS")) ReadDoor32Sys(door);
  else ConfigurationError(door);
  NoteStaleDropFile(door);
  CompleteCallerFields(door);
}

void WriteDropFile(DoorContext& door) {
  switch (door.dropFileKind) {
    case 1: WritePcboardSys(door); break;
    case 2: WriteUsersSys(door); break;
    case 3: WriteDoorSys(door); break;
    case 4: WriteCallInfo(door); break;
    case 6: WriteDorInfo(door); break;
    case 7: WriteSfDoors(door); break;
    case 8: WriteUserInfo(door); break;
    case 9: break;  // GTUSER.BBS is never written back
    case 10: WriteTriBbs(door); break;
    case kDoor32SysKind: break;  // no BBS reads DOOR32.SYS back: it stays as it was
    default: UnknownKindScreen(door); break;
  }
}

bool DropFileWrittenBack(int16_t kind) {
  switch (kind) {
    case 1: case 2: case 3: case 4: case 6: case 7: case 8: case 10: return true;
    default: return false;
  }
}
