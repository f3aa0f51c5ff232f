/*
 * Loads a 36-line drop file into the fields of DoorContext and writes the lines back. Reading goes
 * through the file in three passes in line order, and a later line can overrule an earlier one on
 * whether the call is local. Writing mixes current field values with the lines kept from the read,
 * so it relies on an earlier read, and lines the door does not interpret survive.
 */
#include "dropfiles/call_info.h"

#include <algorithm>
#include <array>

#include "door/door_context.h"
#include "door/error_log.h"
#include "door/system_services.h"
#include "dropfiles/drop_file_text.h"

namespace {

constexpr size_t kLineCount = 36;
constexpr NeededLine kNeededLines[] = {{1, "the caller's name"}, {5, "the minutes left"}};

struct RateCode {
  const char* code;
  const char* rate;
};
// Searched in both directions, so each code and each rate must appear once: code 3 is read as 9600
// and goes back as 3. A text not in the table passes through unchanged.
constexpr std::array<RateCode, 6> kRateCodes = {{
    {"0", "2400"}, {"1", "300"}, {"2", "1200"}, {"3", "9600"}, {"4", "19200"}, {"5", "LOCAL"},
}};

std::string RateOfCode(const std::string& code) {
  for (const RateCode& entry : kRateCodes)
    if (code == entry.code) return entry.rate;
  return code;
}

std::string CodeOfRate(const std::string& rate) {
  for (const RateCode& entry : kRateCodes)
    if (rate == entry.rate) return entry.code;
  return rate;
}

void ReadCaller(DoorContext& door) {
  door.userFullName = TrimmedLine(door, 1);
  door.callerBaud = RateOfCode(TrimmedLine(door, 2));
  if (TrimmedLine(door, 2) == "5") door.localMode = true;
  door.userCity = TrimmedLine(door, 3);
  door.securityLevel = NumberValue32(TrimmedLine(door, 4));
  door.minutesLeft = NumberValue16(TrimmedLine(door, 5));
  door.graphicsText = TrimmedLine(door, 6);
  door.ansiGraphics = door.graphicsText == "COLOR";
  door.userPassword = TrimmedLine(door, 7);
  door.userRecordNumber = NumberValue16(TrimmedLine(door, 8));
  door.minutesUsed = NumberValue16(TrimmedLine(door, 9));
  door.logonTime = Trimmed(LeftPart(TrimmedLine(door, 11), 5));
  door.logonMinute = MinuteOfDayFromText(door.logonTime);
  door.conferenceList = TrimmedLine(door, 12);
  door.filesToday = NumberValue32(TrimmedLine(door, 13));
  door.dailyDownloadLimitK = NumberValue32(TrimmedLine(door, 14));
  door.dailyDownloadK = NumberValue32(TrimmedLine(door, 15));
  door.homePhone = TrimmedLine(door, 17);
  door.lastCallDate = LeftPart(TrimmedLine(door, 18), 8);  // 01/31/96 12:00
  std::replace(door.lastCallDate.begin(), door.lastCallDate.end(), '/', '-');
}

void ReadAccount(DoorContext& door) {
  door.expertMode = TrimmedLine(door, 19);
  door.defaultProtocol = TrimmedLine(door, 20);
  door.lastScanDate = TrimmedLine(door, 21);
  door.timesOn = NumberValue16(TrimmedLine(door, 22));
  door.screenLength = NumberValue16(TrimmedLine(door, 23));
  door.uploadCount = NumberValue32(TrimmedLine(door, 25));
  door.downloadCount = NumberValue32(TrimmedLine(door, 26));
  if (UpperCased(TrimmedLine(door, 28)) == "LOCAL") {
    door.callerBaud = "LOCAL";
    door.localMode = true;
  }
  door.comPortText = TrimmedLine(door, 29);
  // The port is cut after "COM"; nothing shorter can name one.
  if (door.comPortText.size() < 3)
    LogError(door, kErrIllegalFunctionCall, kAtReadingCallInfo, {door.dropFilePath, "line 29 names no COM port"});
  door.comPort = PortFromComText(door.comPortText);
  if (door.comPort < 1 || door.comPort > 15) {
    door.comPort = 0;
    door.localMode = true;
    door.callerBaud = "LOCAL";
  }
  door.birthDate = TrimmedLine(door, 30);
}

// Lines 31 to 36 are optional; only those present change anything.
void ReadConnection(DoorContext& door) {
  door.nodeNumber = 1;
  if (!TrimmedLine(door, 31).empty()) door.portBaud = TrimmedLine(door, 31);
  if (TrimmedLine(door, 33).find("MNP") != std::string::npos) door.errorCorrected = true;
  if (!TrimmedLine(door, 35).empty()) door.nodeNumber = std::max<int16_t>(1, NumberValue16(TrimmedLine(door, 35)));
  door.localEcho = true;
}

}  // namespace

void ReadCallInfo(DoorContext& door) {
  door.dropFileKind = DropFileKind::callInfo;
  RequireDropFile(door, door.dropFilePath, kAtReadingCallInfo);
  size_t lineCount = ReadDropFileLines(door, door.dropFilePath, kLineCount, kAtReadingCallInfo);
  // The needed lines are checked before the readers copy any field.
  RequireNeededLines(door, door.dropFilePath, lineCount, kNeededLines);
  ReadCaller(door);
  ReadAccount(door);
  ReadConnection(door);
}

void WriteCallInfo(DoorContext& door) {
  auto line = [&](size_t n) { return TrimmedLine(door, n); };
  std::vector<std::string> lines = {
      door.userFullName, CodeOfRate(door.callerBaud), door.userCity, NumberLine32(door.securityLevel, line(4)),
      NumberLine16(door.minutesRemaining, line(5)), door.graphicsText, door.userPassword,
      NumberLine16(door.userRecordNumber, line(8)), NumberLine16(door.minutesUsed, line(9)), line(10), line(11),
      door.conferenceList, NumberLine32(door.filesToday, line(13)), NumberLine32(door.dailyDownloadLimitK, line(14)),
      NumberLine32(door.dailyDownloadK, line(15)), HeldNumberLine32(door, 16), door.homePhone,
      line(18), door.expertMode, door.defaultProtocol, door.lastScanDate, NumberLine16(door.timesOn, line(22)),
      NumberLine16(door.screenLength, line(23)), line(24), NumberLine32(door.uploadCount, line(25)),
      NumberLine32(door.downloadCount, line(26)), line(27), line(28), door.comPortText, door.birthDate,
      door.portBaud, line(32), line(33), line(34), NumberLine16(door.nodeNumber, line(35)), line(36),
  };
  WriteDropFileLines(door, door.dropFilePath, lines, kAtWritingCallInfo);
}
