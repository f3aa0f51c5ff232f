#include "dropfiles/gt_user.h"

#include <algorithm>
#include <array>

#include "door/door_context.h"
#include "door/error_log.h"
#include "door/system_services.h"
#include "dropfiles/drop_file_text.h"

namespace {

constexpr int kWordCount = 9;

// Words 1 to 9 of the line; false when it has too few blanks to cut them.
bool CutWords(const std::string& line, std::array<std::string, kWordCount + 1>& words) {
  std::array<size_t, kWordCount + 1> blanks{};
  size_t from = 0;
  for (int k = 1; k <= kWordCount; ++k) {
    // The seventh blank is looked for one character later than the others.
    if (k == 7) ++from;
    blanks[k] = line.find(' ', from);
    if (blanks[k] == std::string::npos) return false;
    from = blanks[k] + 1;
  }
  // Index 0 stays unused so that the indexes match the word numbers.
  words[1] = line.substr(0, blanks[1]);
  for (int k = 2; k <= kWordCount; ++k)
    words[k] = Trimmed(std::string_view(line).substr(blanks[k - 1], blanks[k] - blanks[k - 1]));
  return true;
}

// The level is coded in the line's first character.
int32_t LevelOfCharacter(char c) {
  // The three ranges join into one falling scale: '0' to '9' give 62 to 53, 'A' to 'Z' 52 to 27,
  // 'a' to 'z' 26 to 1. Any other character gives 63.
  if (c >= '0' && c <= '9') return 110 - c;
  if (c >= 'A' && c <= 'Z') return 117 - c;
  if (c >= 'a' && c <= 'z') return 123 - c;
  return 63;
}

void ReadRates(CallIdentity& call, const std::string& word) {
  size_t comma = word.find(',');  // 2400,14400: port rate, then connect rate
  if (comma != std::string::npos) {
    call.portBaud = LeftTrimmed(word.substr(0, comma));
    call.callerBaud = RightTrimmed(word.substr(comma + 1));
  } else {
    call.callerBaud = word;
  }
  if (word.find("LOCAL") != std::string::npos) call.callerBaud = "LOCAL";
}

// Minutes since logon, across midnight as the time accounting counts them.
int32_t MinutesSinceLogon(DoorContext& door) {
  int32_t minutes = ClockMinuteOfDay(door) - door.logonMinute;
  // Logon at 23:50 is minute 1430; at 00:10 the difference is -1420, which becomes 20.
  return minutes < 0 ? minutes + 1440 : minutes;
}

}  // namespace

void ReadGtUser(DoorContext& door) {
  door.dropFileKind = DropFileKind::gtUser;
  RequireDropFile(door, door.dropFilePath, kAtReadingGtUser);
  if (ReadDropFileLines(door, door.dropFilePath, 1, kAtReadingGtUser) == 0)
    LogError(door, kErrInputPastEnd, kAtReadingGtUser, {door.dropFilePath, "the file is empty"});
  std::string line = TrimmedLine(door, 1);
  std::array<std::string, kWordCount + 1> words;
  if (!CutWords(line, words))
    LogError(door, kErrIllegalFunctionCall, kAtReadingGtUser, {door.dropFilePath, "line 1 has too few words"});
  door.securityLevel = LevelOfCharacter(line[0]);
  door.userFirstName = words[2];
  door.userLastName = words[3];
  std::replace(door.userLastName.begin(), door.userLastName.end(), ';', ' ');
  door.userFullName = door.userFirstName + " " + door.userLastName;
  ReadRates(door, words[5]);
  if (words[6] == "ANSI") door.ansiGraphics = true;
  door.lastCallDate = words[7];
  door.logonTime = RightPart(line, 5);
  door.logonMinute = MinuteOfDayFromText(door.logonTime);
  int32_t limit = std::min(NumberValue16(words[8]), NumberValue16(words[9]));
  door.minutesLeft = RoundToInt16(limit - MinutesSinceLogon(door));
  door.localEcho = true;
}
