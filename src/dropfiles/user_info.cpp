/*
 * Loads the caller's fields from a text drop file of 19 lines and later rebuilds the same lines
 * for the BBS. Lines for which the writer names no door field go back from the text held at
 * reading, so a read has to come before the write.
 */
#include "dropfiles/user_info.h"

#include "door/door_context.h"
#include "door/error_log.h"
#include "door/system_services.h"
#include "dropfiles/drop_file_text.h"

namespace {

constexpr size_t kLineCount = 19;
constexpr NeededLine kNeededLines[] = {{1, "the caller's name"}, {8, "the minutes left"}};

}  // namespace

void ReadUserInfo(DoorContext& door) {
  door.dropFileKind = DropFileKind::userInfo;
  RequireDropFile(door, door.dropFilePath, kAtReadingUserInfo);
  size_t lineCount = ReadDropFileLines(door, door.dropFilePath, kLineCount, kAtReadingUserInfo);
  RequireNeededLines(door, door.dropFilePath, lineCount, kNeededLines);
  door.userFullName = TrimmedLine(door, 1);
  door.callerBaud = TrimmedLine(door, 2);
  door.errorCorrected = YesFlag(TrimmedLine(door, 5));
  // At most five characters are kept, so "18:45:10" becomes "18:45" before the minute of the day
  // is worked out.
  door.logonTime = Trimmed(LeftPart(TrimmedLine(door, 6), 5));
  door.logonMinute = MinuteOfDayFromText(door.logonTime);
  door.minutesLeft = NumberValue16(TrimmedLine(door, 8));
  door.lastConference = NumberValue16(TrimmedLine(door, 10));
  door.securityLevelText = TrimmedLine(door, 12);
  door.userAlias = TrimmedLine(door, 15);
  door.lastScanDate = TrimmedLine(door, 19);
}

void WriteUserInfo(DoorContext& door) {
  auto line = [&](size_t n) { return TrimmedLine(door, n); };
  std::vector<std::string> lines = {
      door.userFullName, door.callerBaud, line(3), line(4), YesNo(door.errorCorrected), line(6), line(7),
      NumberLine16(door.minutesRemaining, line(8)), line(9), NumberLine16(door.lastConference, line(10)),
      HeldNumberLine16(door, 11), door.securityLevelText, HeldNumberLine16(door, 13), line(14), door.userAlias, line(16),
      HeldNumberLine32(door, 17), HeldNumberLine32(door, 18), Trimmed(door.lastScanDate),
  };
  WriteDropFileLines(door, door.dropFilePath, lines, kAtWritingUserInfo);
}
