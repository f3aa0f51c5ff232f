#include "dropfiles/door32_sys.h"

#include <algorithm>

#include "door/door_context.h"
#include "door/door_exit.h"
#include "door/error_log.h"
#include "door/system_services.h"
#include "door/text_cutting.h"
#include "dropfiles/drop_file_text.h"
#include "line/line_opening.h"
#include "terminal/screen_model.h"

namespace {

constexpr size_t kLineCount = 11;
constexpr NeededLine kNeededLines[] = {{6, "the caller's name"}, {9, "the minutes left"}};
constexpr int16_t kCommLocal = 0;
constexpr int16_t kCommSerial = 1;
constexpr int16_t kCommTelnet = 2;

// The file names no line the door could open: it cannot reach the caller.
[[noreturn]] void NoLineError(DoorContext& door, const std::string& reason) {
  door.errorScreenShown = true;
  ConsoleWrite(door.screen, "\a");
  ConsoleWrite(door.screen, "\r\nConfiguration error!  The DOOR32.SYS names no line the door can use.\r\n");
  FailureCause cause{ShownPath(door, door.dropFilePath), reason};
  ReportConfigurationError(door, cause);
  ConsoleWrite(door.screen, FailureLine(cause) + "\r\n");
  DelaySeconds(door, 3);
  EndProgram(door, kSetUpExitCode);
}

bool NamesBbs(const DropFileFields& dropFile, std::string_view software) {
  return UpperCased(TrimmedLine(dropFile, 4)).rfind(UpperCased(software), 0) == 0;
}

// Whether the comm-type-2 socket is the caller's telnet connection itself,
// or a relay on which the BBS does the telnet escaping both ways (Synchronet:
// an 0xFF the door doubled would reach the caller twice). HOURHOARD_SOCKET
// says so for a BBS that names itself otherwise.
bool SocketSpeaksTelnet(DoorContext& door) {
  auto set = door.platform.environment.find(kSocketVariable);
  std::string given = set == door.platform.environment.end() ? "" : UpperCased(Trimmed(set->second));
  if (given == UpperCased(kSocketTelnet)) return true;
  if (given == UpperCased(kSocketRaw)) return false;
  if (!given.empty())
    NoLineError(door, std::string(kSocketVariable) + " is \"" + set->second + "\" (" + kSocketRaw + " or " +
                          kSocketTelnet + ")");
  return !NamesBbs(door, "Synchronet");
}

void ReadConnection(DoorContext& door) {
  int16_t commType = NumberValue16(TrimmedLine(door, 1));
  int32_t handle = NumberValue32(TrimmedLine(door, 2));
  door.callerBaud = door.portBaud = TrimmedLine(door, 3);
  door.nodeNumber = NumberValue16(TrimmedLine(door, 11));
  // With /FD the BBS put the caller on standard input/output, whatever the
  // comm type: a BBS's standard I/O method writes type 0 and hands the door
  // a pty, and a local call there would leave the caller a dead screen.
  door.comPort = 1;  // the line is named by the handle or /FD; port 1 only opens it
  if (door.fossilMode) return;
  if (commType == kCommLocal) {
    door.comPort = 0;
    door.callerBaud = door.portBaud = "LOCAL";
    return;
  }
  if (commType != kCommSerial && commType != kCommTelnet)
    NoLineError(door, "line 1 gives comm type " + TrimmedLine(door, 1) + " (0 local, 1 serial, 2 telnet)");
  if (handle < 0)
    NoLineError(door, "line 2 gives handle " + TrimmedLine(door, 2) + ", a door on standard input/output: add /FD");
  // The BBS negotiated on its telnet socket already: options of the door's
  // own would reach the caller as text.
  bool telnet = commType == kCommTelnet && SocketSpeaksTelnet(door);
  door.droppedLine = (telnet ? kNegotiatedTelnetPrefix : "fd:") + std::to_string(handle);
}

void ReadCaller(DoorContext& door) {
  door.dropBbsName = TrimmedLine(door, 4);
  door.userRecordNumber = NumberValue16(TrimmedLine(door, 5));
  door.userAlias = TrimmedLine(door, 7);
  door.userFullName = TrimmedLine(door, 6);
  // Some packages leave the real name empty: the account goes by the alias then.
  if (door.userFullName.empty()) door.userFullName = door.userAlias;
  door.securityLevel = NumberValue32(TrimmedLine(door, 8));
  door.minutesLeft = NumberValue16(TrimmedLine(door, 9));
  // WWIV gives the time left in seconds, where the format has minutes.
  if (NamesBbs(door, "WWIV"))
    door.minutesLeft = static_cast<int16_t>(std::clamp<int32_t>(NumberValue32(TrimmedLine(door, 9)) / 60, -32768, 32767));
  // 0 ASCII, 1 ANSI, 2 AVATAR, 3 RIP, 4 MaxGraphics: all but ASCII draw ANSI.
  door.ansiGraphics = NumberValue16(TrimmedLine(door, 10)) >= 1;
}

// What the format does not carry.
void SupplyCall(DoorContext& door) {
  door.localEcho = true;
  door.timesOn = 1;
  LogonNow(door);
}

}  // namespace

void ReadDoor32Sys(DoorContext& door) {
  door.dropFileKind = DropFileKind::door32Sys;
  RequireDropFile(door, door.dropFilePath, kAtReadingDoor32Sys);
  size_t lineCount = ReadDropFileLines(door, door.dropFilePath, kLineCount, kAtReadingDoor32Sys);
  RequireNeededLines(door, door.dropFilePath, lineCount, kNeededLines);
  ReadConnection(door);
  ReadCaller(door);
  SupplyCall(door);
}
