#include "dropfiles/pcboard_sys.h"

#include "door/door_context.h"
#include "door/door_exit.h"
#include "door/error_log.h"
#include "door/system_services.h"
#include "dropfiles/drop_file_text.h"
#include "dropfiles/pcboard_dat.h"
#include "dropfiles/pcboard_user_file.h"

namespace {


// Offsets of the PCBOARD.SYS fields.
constexpr size_t kDisplay = 0, kPrinter = 2, kPageBell = 4, kCallerAlarm = 6;
constexpr size_t kSysopFlag = 8;
constexpr size_t kErrorCorrected = 9;
constexpr size_t kGraphics = 11;
constexpr size_t kNodeChat = 12;
// Two texts side by side: bytes 13 to 17 and bytes 18 to 22.
constexpr size_t kPortRate = 13, kConnectRate = 18, kRateWidth = 5;
constexpr size_t kRecordNumber = 23;
constexpr size_t kFirstName = 25, kFirstNameWidth = 15;
constexpr size_t kPassword = 40, kPasswordWidth = 12;
constexpr size_t kLogonMinute = 52;
constexpr size_t kMinutesUsed = 54;
constexpr size_t kLogonTime = 56, kLogonTimeWidth = 5;
constexpr size_t kMinutesAllowed = 61;
constexpr size_t kConference = 65;
constexpr size_t kLanguage = 80, kLanguageWidth = 4;
constexpr size_t kFullName = 84, kFullNameWidth = 25;
constexpr size_t kMinutesLeft = 109;
// The node is a binary byte, whereas the port at 125 is a text digit.
constexpr size_t kNode = 111;
constexpr size_t kComPortDigit = 125;

// A two-byte text flag: on only when it reads exactly "-1".
bool FlagOn(const RecordBytes& record, size_t offset) { return GetText(record, offset, 2) == "-1"; }

bool TextFlag(const RecordBytes& record, size_t offset) { return FlagOn(record, offset); }

void PutTextFlag(RecordBytes& record, size_t offset, bool flag) { PutText(record, offset, 2, flag ? "-1" : " 0"); }

}  // namespace

bool TakeRates(CallIdentity& call, const RecordBytes& record) {
  call.callerBaud = UpperCased(Trimmed(GetText(record, kConnectRate, kRateWidth)));
  call.portBaud = Trimmed(GetText(record, kPortRate, kRateWidth));
  return !call.callerBaud.empty();
}

void TakeCallFields(DoorContext& door, const RecordBytes& record) {
  door.localEcho = TextFlag(record, kDisplay);
  door.printerToggle = TextFlag(record, kPrinter);
  door.pageBell = TextFlag(record, kPageBell);
  door.callerAlarm = TextFlag(record, kCallerAlarm);
  door.sysopNextFlag = Trimmed(GetText(record, kSysopFlag, 1));
  door.errorCorrected = FlagOn(record, kErrorCorrected);
  bool graphics = GetText(record, kGraphics, 1) == "Y";
  door.graphicsText.assign(1, graphics ? 'Y' : 'N');  // a char: GCC 12 misreads a literal here
  door.ansiGraphics = graphics;
  door.nodeChatFlag = GetText(record, kNodeChat, 1);
  door.userRecordNumber = GetInt16(record, kRecordNumber);
  door.userFirstName = Trimmed(GetText(record, kFirstName, kFirstNameWidth));
  door.logonMinute = GetInt16(record, kLogonMinute);
  door.logonTime = GetText(record, kLogonTime, kLogonTimeWidth);
  door.minutesAllowed = GetInt16(record, kMinutesAllowed);
  door.currentConference = GetText(record, kConference, 1);
  door.minutesLeft = GetInt16(record, kMinutesLeft);
  door.nodeNumber = GetByte(record, kNode);
  door.comPort = NumberValue16(GetText(record, kComPortDigit, 1));
}

// Changes just the fields the door may have altered, so the record passed in must already hold the
// original bytes. With withLanguage false the four language bytes stay as they are.
void PutCallUpdate(const DoorContext& door, RecordBytes& record, bool withLanguage) {
  PutTextFlag(record, kDisplay, door.localEcho);
  PutTextFlag(record, kPrinter, door.printerToggle);
  PutTextFlag(record, kPageBell, door.pageBell);
  PutTextFlag(record, kCallerAlarm, door.callerAlarm);
  PutText(record, kSysopFlag, 1, door.sysopNextFlag);
  PutText(record, kGraphics, 1, door.graphicsText);
  PutText(record, kNodeChat, 1, door.nodeChatFlag);
  if (withLanguage) PutText(record, kLanguage, kLanguageWidth, Trimmed(door.userLanguage));
  // The download allowance goes back as it came: it stays in the held record.
  PutInt16(record, kMinutesUsed, door.minutesUsed);
  // The field read into minutesLeft goes back from minutesRemaining, the door's current count.
  PutInt16(record, kMinutesLeft, door.minutesRemaining);
}

void ReadPcboardSys(DoorContext& door) {
  door.dropFileKind = DropFileKind::pcboardSys;
  RequireDropFile(door, door.dropFilePath, kAtReadingPcboardSys);
  RecordBytes record = ReadFixedRecord(door, door.dropFilePath, 0, kPcboardSysLength, kAtReadingPcboardSys);
  if (record.size() < kPcboardSysLength)
    LogError(door, kErrInputPastEnd, kAtReadingPcboardSys, {door.dropFilePath, "the file is shorter than a call record"});
  door.held.record = record;
  // No connect rate: the BBS did not mean the door to run; leave without a trace.
  if (!TakeRates(door, record)) EndProgram(door, 0);
  TakeCallFields(door, record);
  door.userPassword = Trimmed(GetText(record, kPassword, kPasswordWidth));
  door.minutesUsed = GetInt16(record, kMinutesUsed);
  door.userLanguage = GetText(record, kLanguage, kLanguageWidth);
  door.userFullName = Trimmed(GetText(record, kFullName, kFullNameWidth));
  ReadPcboardDat(door);
  ReadUserRecord(door, kAtReadingUserFile);
  TakeUserFields(door);
}

void WritePcboardSys(DoorContext& door) {
  WriteUserRecord(door, kAtWritingUserFile);
  RecordBytes record = door.held.record;
  if (record.size() != kPcboardSysLength) LogError(door, kErrBadFileNumber, kAtWritingPcboardSys);
  PutCallUpdate(door, record, true);
  WriteFixedRecord(door, door.dropFilePath, 0, record, kAtWritingPcboardSys, kAtWritingPcboardSys);
}
