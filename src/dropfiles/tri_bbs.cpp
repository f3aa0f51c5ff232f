#include "dropfiles/tri_bbs.h"

#include "door/door_context.h"
#include "door/error_log.h"
#include "door/system_services.h"
#include "dropfiles/drop_file_text.h"

namespace {

constexpr size_t kLineCount = 18;
constexpr NeededLine kNeededLines[] = {{2, "the caller's name"}, {7, "the minutes left"}};

// This format's texts are taken as they stand, blanks included.
const std::string& Line(const DropFileFields& dropFile, size_t n) { return RawLine(dropFile, n); }

// Undoes the "0" to "LOCAL" change that ReadConnection makes to both rates.
std::string ZeroWhenLocal(const std::string& rate) { return rate == "LOCAL" ? "0" : rate; }

void ReadCaller(DoorContext& door) {
  door.userRecordNumber = NumberValue16(Line(door, 1));
  door.userFullName = Line(door, 2);
  size_t blank = door.userFullName.find(' ');
  if (blank != std::string::npos) door.userFirstName = door.userFullName.substr(0, blank);
  door.userPassword = Line(door, 3);
  door.securityLevel = NumberValue32(Line(door, 4));
  door.expertMode = TrimmedLine(door, 5);
  door.ansiDetected = YesFlag(TrimmedLine(door, 6));
  // Line 6 is this format's only graphics setting; without it the bank
  // would take every caller for one without ANSI colour.
  door.ansiGraphics = door.ansiDetected;
  door.minutesLeft = NumberValue16(Line(door, 7));
  door.homePhone = Line(door, 8);
  door.userCity = Line(door, 9);
  door.birthDate = Line(door, 10);
}

void ReadConnection(DoorContext& door) {
  door.nodeNumber = NumberValue16(Line(door, 11));
  door.comPort = NumberValue16(Line(door, 12));
  door.callerBaud = Line(door, 13) == "0" ? "LOCAL" : Line(door, 13);
  door.portBaud = Line(door, 14) == "0" ? door.callerBaud : Line(door, 14);
  door.errorCorrected = YesFlag(TrimmedLine(door, 16));
  door.dropBbsName = Line(door, 17);
  door.sysopFullName = TrimmedLine(door, 18);
  size_t blank = door.sysopFullName.find(' ');
  if (blank != std::string::npos) {
    door.sysopFirstName = door.sysopFullName.substr(0, blank);
    door.sysopLastName = door.sysopFullName.substr(blank + 1);
  }
}

void SupplyCall(DoorContext& door) {
  door.localEcho = true;
  LogonNow(door);
  door.timesOn = 1;
  door.lastCallDate = "01-01-80";
}

}  // namespace

void ReadTriBbs(DoorContext& door) {
  door.dropFileKind = DropFileKind::triBbs;
  RequireDropFile(door, door.dropFilePath, kAtReadingTriBbs);
  size_t lineCount = ReadDropFileLines(door, door.dropFilePath, kLineCount, kAtReadingTriBbs);
  RequireNeededLines(door, door.dropFilePath, lineCount, kNeededLines);
  ReadCaller(door);
  ReadConnection(door);
  SupplyCall(door);
}

void WriteTriBbs(DoorContext& door) {
  std::vector<std::string> lines = {
      NumberLine16(door.userRecordNumber, Line(door, 1)), door.userFullName, door.userPassword,
      NumberLine32(door.securityLevel, Line(door, 4)), door.expertMode, YesNo(door.ansiDetected),
      NumberLine16(door.minutesRemaining, Line(door, 7)), door.homePhone, door.userCity, door.birthDate,
      NumberLine16(door.nodeNumber, Line(door, 11)), NumberLine16(door.comPort, Line(door, 12)),
      ZeroWhenLocal(door.callerBaud), ZeroWhenLocal(door.portBaud), Line(door, 15),
      YesNo(door.errorCorrected), door.dropBbsName, door.sysopFullName,
  };
  WriteDropFileLines(door, door.dropFilePath, lines, kAtWritingTriBbs);
}
