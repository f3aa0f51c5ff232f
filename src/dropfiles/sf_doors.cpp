#include "dropfiles/sf_doors.h"

#include <algorithm>
#include <limits>

#include "door/door_context.h"
#include "door/error_log.h"
#include "door/system_services.h"
#include "dropfiles/drop_file_text.h"

namespace {

constexpr size_t kLineCount = 33;
constexpr NeededLine kNeededLines[] = {{2, "the caller's name"}, {7, "the minutes left"}};

// Case does not matter; an empty line or any other word counts as false.
bool IsTrue(const std::string& text) { return UpperCased(text) == "TRUE"; }

// Seconds since midnight as "h:m", without leading zeros (33300 gives 9:15).
std::string HourMinuteOfSeconds(int32_t seconds) {
  // Minutes get no leading zero either: 32700 seconds gives "9:5".
  return std::to_string(seconds / 3600) + ":" + std::to_string(seconds % 3600 / 60);
}

// The call as the door sees it before the file is opened.
void SupplyCall(DoorContext& door) {
  door.localEcho = true;
  std::string date = ClockDateText(door);  // mm-dd-yyyy
  door.lastCallDate = LeftPart(date, 6) + RightPart(date, 2);
  LogonNow(door);
  door.timesOn = 1;
}

void ReadCaller(DoorContext& door) {
  door.userRecordNumber = NumberValue16(TrimmedLine(door, 1));
  door.userFullName = TrimmedLine(door, 2);
  door.userPassword = TrimmedLine(door, 3);
  door.userFirstName = TrimmedLine(door, 4);
  std::string rate = TrimmedLine(door, 5);
  door.callerBaud = NumberValue(rate) != 0 ? rate : "LOCAL";
  door.comPort = NumberValue16(TrimmedLine(door, 6));
  door.minutesLeft = NumberValue16(TrimmedLine(door, 7));
  if (IsTrue(TrimmedLine(door, 10))) door.ansiDetected = door.ansiGraphics = true;
  door.securityLevel = NumberValue32(TrimmedLine(door, 11));
  door.uploadCount = NumberValue32(TrimmedLine(door, 12));
  door.downloadCount = NumberValue32(TrimmedLine(door, 13));
  door.minutesAllowed = NumberValue16(TrimmedLine(door, 14));
  // Only the shown logon time changes; the accounting keeps the door's start.
  door.logonTime = HourMinuteOfSeconds(NumberValue32(TrimmedLine(door, 15)));
}

void ReadAccount(CallIdentity& call, DropFileFields& dropFile) {
  if (IsTrue(TrimmedLine(dropFile, 21))) call.errorCorrected = true;
  call.nodeNumber = NumberValue16(TrimmedLine(dropFile, 24));
  dropFile.filesToday = NumberValue32(TrimmedLine(dropFile, 26));
  dropFile.dailyDownloadLimitK = NumberValue32(TrimmedLine(dropFile, 27));
  dropFile.dailyDownloadK = NumberValue32(TrimmedLine(dropFile, 28));
  dropFile.uploadK = NumberValue32(TrimmedLine(dropFile, 29));
  dropFile.downloadK = NumberValue32(TrimmedLine(dropFile, 30));
  dropFile.homePhone = TrimmedLine(dropFile, 31);
  dropFile.userCity = TrimmedLine(dropFile, 32);
}

// Line 16 counts minutes; the minutes the bank moved are settled on it, so
// a call that moved none gives back the number that was read.
std::string SettledLine16(const TimeAccounts& time, const DropFileFields& dropFile) {
  std::string text = TrimmedLine(dropFile, 16);
  int32_t minutes = NumberValue32(text);
  if (time.timeAdjust == 0) return NumberLine32(minutes, text);
  int64_t settled = static_cast<int64_t>(minutes) - time.timeAdjust;
  settled = std::clamp<int64_t>(settled, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
  return std::to_string(settled);
}

}  // namespace

void ReadSfDoors(DoorContext& door) {
  door.dropFileKind = DropFileKind::sfDoors;
  SupplyCall(door);
  RequireDropFile(door, door.dropFilePath, kAtReadingSfDoors);
  size_t lineCount = ReadDropFileLines(door, door.dropFilePath, kLineCount, kAtReadingSfDoors);
  RequireNeededLines(door, door.dropFilePath, lineCount, kNeededLines);
  ReadCaller(door);
  ReadAccount(door, door);
}

void WriteSfDoors(DoorContext& door) {
  auto line = [&](size_t n) { return TrimmedLine(door, n); };
  std::vector<std::string> lines = {
      NumberLine16(door.userRecordNumber, line(1)), door.userFullName, door.userPassword, door.userFirstName,
      door.callerBaud == "LOCAL" ? "0" : door.callerBaud, NumberLine16(door.comPort, line(6)),
      NumberLine16(door.minutesRemaining, line(7)), HeldNumberLine32(door, 8), line(9), line(10),
      NumberLine32(door.securityLevel, line(11)), NumberLine32(door.uploadCount, line(12)),
      NumberLine32(door.downloadCount, line(13)), NumberLine16(door.minutesAllowed, line(14)), HeldNumberLine32(door, 15),
      SettledLine16(door, door), line(17), line(18), line(19), line(20), door.errorCorrected ? "TRUE" : "FALSE",
      line(22), line(23), NumberLine16(door.nodeNumber, line(24)), HeldNumberLine32(door, 25),
      NumberLine32(door.filesToday, line(26)), NumberLine32(door.dailyDownloadLimitK, line(27)),
      NumberLine32(door.dailyDownloadK, line(28)), NumberLine32(door.uploadK, line(29)),
      NumberLine32(door.downloadK, line(30)), door.homePhone, door.userCity,
  };
  if (!line(33).empty()) lines.push_back(line(33));
  WriteDropFileLines(door, door.dropFilePath, lines, kAtWritingSfDoors);
}
