/*
 * Fills the door's record from the lines of a DORINFOx.DEF and builds the file again from that
 * record. Reading goes from port to caller to call, and the order counts: the port step settles
 * callerBaud, which the call step copies into portBaud. What the format has no line for is
 * supplied from the file name, the clock and fixed values. Writing takes several lines unchanged
 * from the text held since the read, so it needs that read first.
 */
#include "dropfiles/dor_info.h"

#include <algorithm>

#include "door/door_context.h"
#include "door/error_log.h"
#include "door/system_services.h"
#include "dropfiles/drop_file_text.h"

namespace {

constexpr size_t kLineCount = 13;
constexpr NeededLine kNeededLines[] = {{7, "the caller's first name"}, {12, "the minutes left"}};

void ReadPort(DoorContext& door) {
  door.dropBbsName = TrimmedLine(door, 1);
  door.comPortText = TrimmedLine(door, 4);
  // The port is cut after "COM"; nothing shorter can name one.
  if (door.comPortText.size() < 3)
    LogError(door, kErrIllegalFunctionCall, kAtReadingDorInfo, {door.dropFilePath, "line 4 names no COM port"});
  std::string rate = TrimmedLine(door, 5);  // 2400 BAUD,N,8,1
  size_t blank = rate.find(' ');
  if (blank != std::string::npos) door.callerBaud = rate.substr(0, blank);
  door.comPort = PortFromComText(door.comPortText);
  // COM3 gives 3 and stays remote; COM0, or a number above 15, makes the call local.
  if (door.comPort >= 1 && door.comPort <= 15) {
    door.localMode = false;
  } else {
    door.comPort = 0;
    door.localMode = true;
    // The dispatcher later works localMode out again from this word, so setting the flag alone
    // would not last.
    door.callerBaud = "LOCAL";
  }
}

void ReadCaller(DoorContext& door) {
  door.userFirstName = TrimmedLine(door, 7);
  door.userLastName = TrimmedLine(door, 8);
  door.userCity = TrimmedLine(door, 9);
  door.graphicsText = TrimmedLine(door, 10);
  door.ansiGraphics = door.graphicsText != "0";
  door.securityLevel = NumberValue32(TrimmedLine(door, 11));
  door.minutesLeft = NumberValue16(TrimmedLine(door, 12));
  door.userFullName = door.userFirstName + " " + door.userLastName;
}

// Nodes 1 to 9 by their digit; from node 10 on, "0" and then the letters
// from "a" (node 11), as ENiGMA½ names the file for nodes that count every
// connection.
int16_t NodeOfNameCharacter(const std::string& upper) {
  if (upper == "0") return 10;
  if (upper.size() == 1 && upper[0] >= 'A' && upper[0] <= 'Z') return static_cast<int16_t>(11 + (upper[0] - 'A'));
  return std::max<int16_t>(1, NumberValue16(upper));
}

// The rest of the call the format does not carry.
void SupplyCall(DoorContext& door) {
  std::string name = UpperCased(RightPart(door.dropFilePath, 12));  // DORINFO3.DEF
  size_t stem = name.find("DORINFO");
  // In twelve characters DORINFO starts at index 5 at the latest, so stem + 7 cannot pass the end
  // and substr cannot throw. DORINFOB.DEF gives "B", node 12.
  door.nodeNumber = NodeOfNameCharacter(stem == std::string::npos ? "" : name.substr(stem + 7, 1));
  door.localEcho = true;
  door.portBaud = door.callerBaud;
  LogonNow(door);
  door.timesOn = 1;
  door.lastCallDate = "01-01-80";
}

}  // namespace

void ReadDorInfo(DoorContext& door) {
  door.dropFileKind = DropFileKind::dorInfo;
  RequireDropFile(door, door.dropFilePath, kAtReadingDorInfo);
  size_t lineCount = ReadDropFileLines(door, door.dropFilePath, kLineCount, kAtReadingDorInfo);
  RequireNeededLines(door, door.dropFilePath, lineCount, kNeededLines);
  ReadPort(door);
  ReadCaller(door);
  SupplyCall(door);
}

void WriteDorInfo(DoorContext& door) {
  auto line = [&](size_t n) { return TrimmedLine(door, n); };
  std::vector<std::string> lines = {
      Trimmed(door.dropBbsName), line(2), line(3), door.localMode ? "COM0" : door.comPortText, line(5),
      line(6), door.userFirstName, door.userLastName, door.userCity, door.graphicsText,
      SignedNumberLine32(door.securityLevel, line(11)), SignedNumberLine16(door.minutesRemaining, line(12)),
  };
  if (!line(13).empty()) lines.push_back(line(13));
  WriteDropFileLines(door, door.dropFilePath, lines, kAtWritingDorInfo);
}
