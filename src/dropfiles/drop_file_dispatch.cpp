#include "dropfiles/drop_file_dispatch.h"

#include <algorithm>
#include <optional>

#include "console/local_screen.h"
#include "door/configuration_lines.h"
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
  std::vector<std::string> lines =
      ConfigurationLinesOf(door.configuration, ConfigurationReader::gtUserPortAndNode, true);
  if (lines.size() > 0) door.comPort = NumberValue16(lines[0]);
  if (lines.size() > 1) door.nodeNumber = NumberValue16(lines[1]);
  door.comPort = std::max<int16_t>(door.comPort, 1);
  door.nodeNumber = std::max<int16_t>(door.nodeNumber, 1);
  ReadGtUser(door);
}

// Fields every format leaves to the dispatcher.
void CompleteCallerFields(CallIdentity& call) {
  size_t blank = call.userFullName.find(' ');
  if (call.userFirstName.empty() && blank != std::string::npos) call.userFirstName = call.userFullName.substr(0, blank);
  call.localMode = call.callerBaud == "LOCAL";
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

// How a format's name is told from the path's last component.
enum class NameMatch {
  endsWith,     // the path ends with the name
  inLastTwelve  // the name anywhere in the last twelve characters (DORINFOx.DEF, x the node)
};

// One entry per format the door reads: its name, its kind, its reader and
// its writer (none for a format no BBS reads back). First match wins.
struct DropFileFormat {
  const char* name;
  NameMatch match;
  DropFileKind kind;
  void (*read)(DoorContext& door);
  void (*write)(DoorContext& door);
};

constexpr DropFileFormat kFormats[] = {
    {"PCBOARD.SYS", NameMatch::endsWith, DropFileKind::pcboardSys, ReadPcboardSys, WritePcboardSys},
    {"USERS.SYS", NameMatch::endsWith, DropFileKind::usersSys, ReadUsersSys, WriteUsersSys},
    {"DOOR.SYS", NameMatch::endsWith, DropFileKind::doorSys, ReadDoorSys, WriteDoorSys},
    {"CALLINFO.BBS", NameMatch::endsWith, DropFileKind::callInfo, ReadCallInfo, WriteCallInfo},
    {"DORINFO", NameMatch::inLastTwelve, DropFileKind::dorInfo, ReadDorInfo, WriteDorInfo},
    {"SFDOORS.DAT", NameMatch::endsWith, DropFileKind::sfDoors, ReadSfDoors, WriteSfDoors},
    {"USERINFO.DAT", NameMatch::endsWith, DropFileKind::userInfo, ReadUserInfoWithDoorSys, WriteUserInfo},
    {"GTUSER.BBS", NameMatch::endsWith, DropFileKind::gtUser, ReadGtUserWithConfiguration, nullptr},
    {"TRIBBS.SYS", NameMatch::endsWith, DropFileKind::triBbs, ReadTriBbs, WriteTriBbs},
    {"DOOR32.SYS", NameMatch::endsWith, DropFileKind::door32Sys, ReadDoor32Sys, nullptr},  // left as it was
};

const DropFileFormat* FormatNamed(const std::string& upperPath) {
  for (const DropFileFormat& format : kFormats) {
    bool named = format.match == NameMatch::endsWith ? EndsWith(upperPath, format.name)
                                                     : RightPart(upperPath, 12).find(format.name) != std::string::npos;
    if (named) return &format;
  }
  return nullptr;
}

const DropFileFormat* FormatOf(DropFileKind kind) {
  for (const DropFileFormat& format : kFormats)
    if (format.kind == kind) return &format;
  return nullptr;
}

}  // namespace

void ReadDropFile(DoorContext& door) {
  const DropFileFormat* format = FormatNamed(UpperCased(door.dropFilePath));
  if (format == nullptr) ConfigurationError(door);
  format->read(door);
  NoteStaleDropFile(door);
  CompleteCallerFields(door);
}

void WriteDropFile(DoorContext& door) {
  const DropFileFormat* format = FormatOf(door.dropFileKind);
  if (format == nullptr) UnknownKindScreen(door);
  else if (format->write != nullptr) format->write(door);
}

bool DropFileWrittenBack(DropFileKind kind) {
  const DropFileFormat* format = FormatOf(kind);
  return format != nullptr && format->write != nullptr;
}
