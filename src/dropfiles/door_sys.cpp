#include "dropfiles/door_sys.h"

#include <algorithm>

#include "door/door_context.h"
#include "door/error_log.h"
#include "door/system_services.h"
#include "dropfiles/drop_file_text.h"

namespace {

constexpr size_t kLineCount = 52;
constexpr NeededLine kNeededLines[] = {{10, "the caller's name"}, {19, "the minutes left"}};
constexpr int kMinutesOfDay = 1440;

bool Digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// mm/dd/yy, mm-dd-yy and the same with a four-digit year.
bool ReadsAsDate(const std::string& text) {
  if (text.size() != 8 && text.size() != 10) return false;
  bool separators = (text[2] == '/' || text[2] == '-') && text[5] == text[2];
  return separators && Digits(text.substr(0, 2)) && Digits(text.substr(3, 2)) && Digits(text.substr(6));
}

// Some BBSes write the logon time on a 12-hour clock without am or pm
// ("03:33" at 15:33): an hour of 1 to 12 is the one of its two readings
// nearest before now. A call lasts less than 12 hours, so that reading is
// right on a 24-hour clock too.
int16_t LogonMinuteBeforeNow(DoorContext& door, const std::string& text) {
  int16_t minute = MinuteOfDayFromText(text);
  int hour = NumberValue16(LeftPart(text, 2));
  if (hour < 1 || hour > 12 || text.size() != 5 || door.platform.clock == nullptr) return minute;
  int now = ClockMinuteOfDay(door);
  int morning = (hour % 12) * 60 + (minute - hour * 60);
  auto ago = [&](int candidate) { return ((now - candidate) % kMinutesOfDay + kMinutesOfDay) % kMinutesOfDay; };
  int afternoon = morning + 12 * 60;
  return static_cast<int16_t>(ago(morning) <= ago(afternoon) ? morning : afternoon);
}

// Line 1 is the port ("COM1:", "COM1" or "LOCAL"); line 2 the connect rate.
void ReadPort(DoorContext& door) {
  std::string port = TrimmedLine(door, 1);
  door.comPortText = UpperCased(port) == "LOCAL" ? "COM0:" : port;
  // The port is cut after "COM"; nothing shorter can name one.
  if (door.comPortText.size() < 3)
    LogError(door, kErrIllegalFunctionCall, kAtReadingDoorSys, {door.dropFilePath, "line 1 names no COM port"});
  door.callerBaud = TrimmedLine(door, 2);
  door.comPort = PortFromComText(door.comPortText);
  if (door.comPort < 1 || door.comPort > 15) {
    door.comPort = 0;
    door.localMode = true;
    door.callerBaud = "LOCAL";
  }
  door.nodeNumber = NumberValue16(TrimmedLine(door, 4));
  door.portBaud = TrimmedLine(door, 5);
}

void ReadCaller(DoorContext& door) {
  door.localEcho = YesFlag(TrimmedLine(door, 6));
  door.printerToggle = YesFlag(TrimmedLine(door, 7));
  door.pageBell = YesFlag(TrimmedLine(door, 8));
  door.callerAlarm = YesFlag(TrimmedLine(door, 9));
  door.userFullName = TrimmedLine(door, 10);
  door.userCity = TrimmedLine(door, 11);
  door.homePhone = TrimmedLine(door, 12);
  door.dataPhone = TrimmedLine(door, 13);
  door.userPassword = TrimmedLine(door, 14);
  door.securityLevel = NumberValue32(TrimmedLine(door, 15));
  door.timesOn = NumberValue16(TrimmedLine(door, 16));
  std::string date = TrimmedLine(door, 17);  // 01/31/96 or 01/31/1996
  // A BBS writes other words for a first caller ("Never."): they go back as
  // they came, not cut into a date.
  door.lastCallDate = ReadsAsDate(date) ? LeftPart(date, 2) + "-" + MidPart(date, 4, 2) + "-" + RightPart(date, 2)
                                        : date;
  door.minutesLeft = NumberValue16(TrimmedLine(door, 19));
  door.graphicsText = UpperCased(TrimmedLine(door, 20));
  door.ansiGraphics = door.graphicsText == "GR" || door.graphicsText == "RIP";
  door.screenLength = NumberValue16(TrimmedLine(door, 21));
}

void ReadAccount(DoorContext& door) {
  door.expertMode = TrimmedLine(door, 22);
  door.conferenceList = TrimmedLine(door, 23);
  door.currentConference = TrimmedLine(door, 24);
  door.expirationDate = TrimmedLine(door, 25);
  door.userRecordNumber = NumberValue16(TrimmedLine(door, 26));
  door.defaultProtocol = TrimmedLine(door, 27);
  door.uploadCount = NumberValue32(TrimmedLine(door, 28));
  door.downloadCount = NumberValue32(TrimmedLine(door, 29));
  door.dailyDownloadK = NumberValue32(TrimmedLine(door, 30));
  door.dailyDownloadLimitK = NumberValue32(TrimmedLine(door, 31));
  door.birthDate = TrimmedLine(door, 32);
  door.userAlias = TrimmedLine(door, 36);
  door.errorCorrected = YesFlag(TrimmedLine(door, 38));
  door.timeCredits = NumberValue16(TrimmedLine(door, 42));
  door.lastScanDate = TrimmedLine(door, 43);
  door.logonTime = TrimmedLine(door, 44);
  door.logonMinute = LogonMinuteBeforeNow(door, door.logonTime);
  door.filesToday = NumberValue32(TrimmedLine(door, 47));
  door.uploadK = NumberValue32(TrimmedLine(door, 48));
  door.downloadK = NumberValue32(TrimmedLine(door, 49));
  door.userComment = TrimmedLine(door, 50);
  door.messagesLeft = NumberValue32(TrimmedLine(door, 52));
  if (door.logonTime.empty()) LogonNow(door);
  // Synchronet takes line 42 back as the caller's minute bank; its copy of
  // it is the one this node read at logon, however old.
  for (const char* name : {"SBBSCTRL", "SBBSNODE", "SBBSNNUM"}) {
    auto set = door.platform.environment.find(name);
    if (set != door.platform.environment.end() && !set->second.empty()) door.timeCreditsBackOnlyMoved = true;
  }
}

std::vector<std::string> FirstLines(const DoorContext& door) {
  auto line = [&](size_t n) { return TrimmedLine(door, n); };
  return {
      door.comPortText, line(2), HeldNumberLine16(door, 3), NumberLine16(door.nodeNumber, line(4)), door.portBaud,
      YesNo(door.localEcho), YesNo(door.printerToggle), YesNo(door.pageBell),
      YesNo(door.callerAlarm), door.userFullName, door.userCity, door.homePhone, door.dataPhone,
      door.userPassword, NumberLine32(door.securityLevel, line(15)), NumberLine16(door.timesOn, line(16)),
      door.lastCallDate, line(18), NumberLine16(door.minutesRemaining, line(19)), door.graphicsText,
      NumberLine16(door.screenLength, line(21)), door.expertMode, door.conferenceList,
      LeftTrimmed(door.currentConference), door.expirationDate, NumberLine16(door.userRecordNumber, line(26)),
      door.defaultProtocol, NumberLine32(door.uploadCount, line(28)), NumberLine32(door.downloadCount, line(29)),
      NumberLine32(door.dailyDownloadK, line(30)), NumberLine32(door.dailyDownloadLimitK, line(31)),
      door.birthDate,
  };
}

std::vector<std::string> LastLines(const DoorContext& door) {
  auto line = [&](size_t n) { return TrimmedLine(door, n); };
  std::string timeCredits = door.timeCreditsCarryMinutes
                                ? NumberLine16(static_cast<int16_t>(std::clamp(TimeCreditsNow(door), -32768, 32767)), "")
                                : NumberLine16(door.timeCredits, line(42));
  // Where the BBS takes line 42 as absolute, a number of a call that moved
  // nothing could only undo what another node wrote since this one read it.
  bool moved = TimeCreditsNow(door) != NumberValue16(line(42));
  if (door.timeCreditsLeftOut || (door.timeCreditsBackOnlyMoved && !moved)) timeCredits = "";
  return {
      line(35), door.userAlias, line(37), YesNo(door.errorCorrected), line(39), line(40), HeldNumberLine16(door, 41),
      timeCredits, door.lastScanDate, door.logonTime, line(45), HeldNumberLine32(door, 46),
      NumberLine32(door.filesToday, line(47)), NumberLine32(door.uploadK, line(48)),
      NumberLine32(door.downloadK, line(49)), door.userComment, HeldNumberLine16(door, 51),
      NumberLine32(door.messagesLeft, line(52)),
  };
}

}  // namespace

int TimeCreditsNow(const TimeAccounts& time) {
  return time.timeCreditsCarryMinutes ? time.timeCredits - time.timeAdjust : time.timeCredits;
}

void ReadDoorSys(DoorContext& door) {
  door.dropFileKind = DropFileKind::doorSys;
  RequireDropFile(door, door.dropFilePath, kAtReadingDoorSys);
  size_t lineCount = ReadDropFileLines(door, door.dropFilePath, kLineCount, kAtReadingDoorSys);
  RequireNeededLines(door, door.dropFilePath, lineCount, kNeededLines);
  ReadPort(door);
  ReadCaller(door);
  ReadAccount(door);
}

void WriteDoorSys(DoorContext& door) {
  std::vector<std::string> lines = FirstLines(door);
  std::string line33 = TrimmedLine(door, 33);
  std::string line34 = TrimmedLine(door, 34);
  // A file that came in the short form goes back in it; one that had lines
  // after 34 was the full form, even with its directory lines left empty.
  bool full = (!line33.empty() && !line34.empty()) || door.held.lines.size() > 34;
  if (!line33.empty() || full) lines.push_back(line33);
  if (full) {
    lines.push_back(line34);
    for (std::string& line : LastLines(door)) lines.push_back(std::move(line));
  }
  WriteDropFileLines(door, door.dropFilePath, lines, kAtWritingDoorSys);
}
