/*
 * Takes a caller from a set of binary records and puts the results of the visit back into them.
 * Reading goes through the call record, the BBS data file and the user record before USERS.SYS
 * itself, whose fields then replace what the earlier steps set. The raw call and USERS.SYS records
 * stay in door.held, and writing patches those copies, so bytes the door does not update go back
 * as they came. A write therefore relies on an earlier read of the same door.
 */
#include "dropfiles/users_sys.h"

#include <algorithm>
#include <limits>

#include "door/door_context.h"
#include "door/door_exit.h"
#include "door/error_log.h"
#include "door/system_services.h"
#include "dropfiles/fixed_record.h"
#include "dropfiles/pcboard_dat.h"
#include "dropfiles/pcboard_sys.h"
#include "dropfiles/pcboard_user_file.h"
#include "terminal/screen_model.h"

namespace {


// The short form ends with the four bytes of kMessagesLeft (254 + 4 = 258). The longer one adds a
// marker byte at 258 and 26 bytes of alias from 259, which makes 285.
constexpr size_t kShortLength = 258, kAliasLength = 285;
constexpr int16_t kAliasVersion = 1500;
constexpr const char* kHeldName = "USERS.SYS";

// Offsets of the USERS.SYS fields.
constexpr size_t kVersion = 0;
// PutUsersSysUpdate sets this byte to 1 on each write.
constexpr size_t kUpdated = 39;
constexpr size_t kName = 40, kNameWidth = 26;
constexpr size_t kCity = 66, kCityWidth = 25;
constexpr size_t kPassword = 91, kPasswordWidth = 13;
constexpr size_t kDataPhone = 104, kHomePhone = 118, kPhoneWidth = 14;
constexpr size_t kLastCallTime = 134, kLastCallTimeWidth = 6;
constexpr size_t kExpertMode = 140;
constexpr size_t kProtocol = 141;
constexpr size_t kSecurity = 145;
constexpr size_t kTimesOn = 147;
constexpr size_t kPageLength = 149;
constexpr size_t kUploads = 150, kDownloads = 152;
constexpr size_t kDailyDownloadBytes = 154;
constexpr size_t kComment = 158, kCommentWidth = 31;
constexpr size_t kMinutesUsedToday = 220;
constexpr size_t kExpirationDay = 222;
constexpr size_t kLastConference = 226;
constexpr size_t kTotalDownloadBytes = 228, kTotalUploadBytes = 232;
constexpr size_t kDeleteFlag = 236;
constexpr size_t kMessagesRead = 250, kMessagesLeft = 254;
constexpr size_t kAliasMarker = 258;
constexpr size_t kAlias = 259, kAliasWidth = 26;

// Swaps the last nine characters, the length of "USERS.SYS", for `name`: "node1/USERS.SYS" gives
// "node1/PCBOARD.SYS". A path of fewer than nine characters is replaced whole, since the
// subtraction is held at zero.
std::string Beside(const DoorSetUp& setUp, const std::string& name) {
  const std::string& path = setUp.dropFilePath;
  return path.substr(0, path.size() - std::min<size_t>(path.size(), 9)) + name;
}

// The error is shown and reported first, then the door waits four seconds or for a local key so
// that it can be read before the program ends.
[[noreturn]] void PcboardSysUnreadable(DoorContext& door, const std::string& path) {
  ConsoleWrite(door.screen, "\a\r\nError reading PCBOARD.SYS\r\n");
  ReportConfigurationError(door, {ShownPath(door, path), "shorter than a call record (for USERS.SYS)"});
  DelaySecondsOrLocalKey(door, 4);
  EndProgram(door, kSetUpExitCode);
}

void ReadCallData(DoorContext& door) {
  std::string path = Beside(door, "PCBOARD.SYS");
  RecordBytes record = ReadFixedRecord(door, path, 0, kPcboardSysLength, kAtReadingPcboardSysForUsersSys);
  // A partial record is turned away before any field is taken from it, as the offsets used later
  // assume the full length.
  if (record.size() < kPcboardSysLength) PcboardSysUnreadable(door, path);
  // WriteUsersSys starts from this copy and checks its length.
  door.held.record = record;
  // When TakeRates gives false the door ends with exit code 0, not with the set-up error code.
  if (!TakeRates(door, record)) EndProgram(door, 0);
  TakeCallFields(door, record);
}

// The record in the form the file holds: with the alias only when a
// version-1500 header comes with all 285 bytes; a shorter file keeps its
// 258-byte record and nothing is added to it.
RecordBytes ReadUsersSysRecord(DoorContext& door, bool& holdsNothing) {
  RecordBytes record = ReadFixedRecord(door, door.dropFilePath, 0, kShortLength, kAtReadingUsersSys);
  // This has to be noted before the resize below, after which an empty file looks like a record
  // full of zeros.
  holdsNothing = record.empty();
  if (GetInt16(record, kVersion) >= kAliasVersion) {
    // The version alone is not enough: a version-1500 file of, say, 270 bytes falls through to the
    // short form, and its alias bytes are left out.
    RecordBytes longer = ReadFixedRecord(door, door.dropFilePath, 0, kAliasLength, kAtReadingAliasRecord);
    if (longer.size() == kAliasLength) return longer;
  }
  record.resize(kShortLength, 0);  // what the file does not hold reads as zeros
  return record;
}

// Expects a record of 258 or 285 bytes, as ReadUsersSysRecord returns it, so that the fixed
// offsets lie inside it.
void TakeUsersSysFields(DoorContext& door, const RecordBytes& record) {
  door.usersSysVersion = GetInt16(record, kVersion);
  door.userFullName = ZerosToBlanksTrimmed(GetText(record, kName, kNameWidth));
  door.userCity = ZerosToBlanksTrimmed(GetText(record, kCity, kCityWidth));
  door.userPassword = ZerosToBlanksTrimmed(GetText(record, kPassword, kPasswordWidth));
  // Zeros in a phone would otherwise end up in the blank-filled user file.
  door.dataPhone = ZerosToBlanksTrimmed(GetText(record, kDataPhone, kPhoneWidth));
  door.homePhone = ZerosToBlanksTrimmed(GetText(record, kHomePhone, kPhoneWidth));
  // Only the value 1 means yes. PutUsersSysUpdate does not write this field, so the held byte goes
  // back unchanged.
  door.expertMode.assign(1, GetByte(record, kExpertMode) == 1 ? 'Y' : 'N');
  door.defaultProtocol = GetText(record, kProtocol, 1);
  door.securityLevel = GetInt16(record, kSecurity);
  door.timesOn = GetInt16(record, kTimesOn);
  door.screenLength = GetByte(record, kPageLength);
  door.uploadCount = GetInt16(record, kUploads);
  door.downloadCount = GetInt16(record, kDownloads);
  door.dailyDownloadBytes = GetInt32(record, kDailyDownloadBytes);
  door.userComment = ZerosToBlanksTrimmed(GetText(record, kComment, kCommentWidth));
  door.minutesUsedToday = GetInt16(record, kMinutesUsedToday);
  door.lastConference = GetInt16(record, kLastConference);
  door.totalDownloadBytes = GetInt32(record, kTotalDownloadBytes);
  door.totalUploadBytes = GetInt32(record, kTotalUploadBytes);
  door.deleteFlag = GetByte(record, kDeleteFlag);
  door.messagesRead = GetInt32(record, kMessagesRead);
  door.messagesLeft = GetInt32(record, kMessagesLeft);
  // One pass over the whole alias: trimming after each zero turned blank
  // would shift the later positions and leave zero bytes in the name.
  door.userAlias.clear();
  // The marker "0" leaves the alias empty even in a 285-byte record.
  if (record.size() == kAliasLength && GetText(record, kAliasMarker, 1) != "0")
    door.userAlias = ZerosToBlanksTrimmed(GetText(record, kAlias, kAliasWidth));
}

// Changes only the fields the door may have altered. Name, city, password and phones stay as the
// held record has them.
void PutUsersSysUpdate(DoorContext& door, RecordBytes& record) {
  PutByte(record, kUpdated, 1);
  // Five characters of the clock and one blank fill the six-byte field exactly.
  PutText(record, kLastCallTime, kLastCallTimeWidth, ClockTimeText(door).substr(0, 5) + " ");
  PutText(record, kProtocol, 1, door.defaultProtocol);
  PutInt16(record, kSecurity, static_cast<int16_t>(door.securityLevel));
  PutByte(record, kPageLength, ByteClamped(door.screenLength));
  PutInt16(record, kUploads, static_cast<int16_t>(door.uploadCount));
  PutInt16(record, kDownloads, static_cast<int16_t>(door.downloadCount));
  PutInt32(record, kDailyDownloadBytes, door.dailyDownloadBytes);
  // Minutes the bank and the sysop moved count as used today, so the BBS
  // charges or credits them; held to the field so a sum never wraps round.
  int32_t usedToday = door.sysopTimeAdjust + door.minutesUsedToday + door.timeAdjust;
  // A sum of 33000, for example, is stored as 32767; a plain cast would make it negative.
  PutInt16(record, kMinutesUsedToday,
           static_cast<int16_t>(std::clamp<int32_t>(usedToday, std::numeric_limits<int16_t>::min(),
                                                    std::numeric_limits<int16_t>::max())));
  // The day is worked out from door.expirationDate, since TakeUsersSysFields does not read this
  // field from the record.
  PutInt16(record, kExpirationDay, DayNumberOfYymmdd(door.expirationDate));
  PutInt16(record, kLastConference, door.lastConference);
  PutInt32(record, kTotalDownloadBytes, door.totalDownloadBytes);
  PutInt32(record, kTotalUploadBytes, door.totalUploadBytes);
  PutByte(record, kDeleteFlag, ByteClamped(door.deleteFlag));
  PutInt32(record, kMessagesRead, door.messagesRead);
  PutInt32(record, kMessagesLeft, door.messagesLeft);
  // The short form ends before the alias, so its length decides whether there is a place to write
  // it.
  if (record.size() == kAliasLength) PutText(record, kAlias, kAliasWidth, door.userAlias);
}

}  // namespace

// For "940315" this is 94 * 36525 / 100 = 34333, plus 59 days before March, plus 15, so 34407.
// That is above 32767, and the low 16 bits read as -31129.
int16_t DayNumberOfYymmdd(const std::string& yymmdd) {
  static constexpr int kMonthOffset[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  // Positions past the end count as 0, so an empty date gives day 0.
  auto digits = [&](size_t from) { return from < yymmdd.size() ? NumberValue16(yymmdd.substr(from, 2)) : 0; };
  int32_t year = 1900 + digits(0), month = digits(2), day = digits(4);
  // A month outside 1 to 12 adds no days, which also keeps the index within the table.
  int32_t offset = month >= 1 && month <= 12 ? kMonthOffset[month - 1] : 0;
  return static_cast<int16_t>((year - 1900) * 36525 / 100 + day + offset);
}

void ReadUsersSys(DoorContext& door) {
  door.dropFileKind = DropFileKind::usersSys;
  ReadCallData(door);
  ReadPcboardDat(door);
  // The user record is loaded before USERS.SYS is looked at, so that it is at hand when an empty
  // USERS.SYS makes TakeUserFields necessary.
  ReadUserRecord(door, kAtReadingUserFileForUsersSys);
  TakeUserDates(door, door);
  bool holdsNothing = false;
  RecordBytes record = ReadUsersSysRecord(door, holdsNothing);
  // What is held is the padded or longer record, not the raw file, so its length tells
  // WriteUsersSys which form to write.
  door.held.text[kHeldName] = TextOf(record);
  TakeUsersSysFields(door, record);
  // An empty USERS.SYS (one the BBS did not leave is created so) carries no
  // caller: his fields come from the user file, which would otherwise be
  // wiped with blanks and zeros when they are written back.
  if (holdsNothing) TakeUserFields(door);
}

void WriteUsersSys(DoorContext& door) {
  WriteUserRecord(door, kAtWritingUserFileForUsersSys);
  // Works on a copy, so door.held.record keeps the bytes as they were read.
  RecordBytes call = door.held.record;
  if (call.size() != kPcboardSysLength) LogError(door, kErrBadFileNumber, kAtOpeningPcboardSys);
  PutCallUpdate(door, call, false);
  WriteFixedRecord(door, Beside(door, "PCBOARD.SYS"), 0, call, kAtOpeningPcboardSys, kAtUpdatingPcboardSys);
  RecordBytes record = BytesOf(door.held.text[kHeldName]);
  // Any other length means no usable record is held; a zeroed short one gives the updates below
  // valid offsets to write to.
  if (record.size() != kShortLength && record.size() != kAliasLength) record.assign(kShortLength, 0);
  // The location only tells the error report which of the two forms was being written.
  int location = record.size() == kAliasLength ? kAtWritingAliasRecord : kAtWritingUsersSys;
  PutUsersSysUpdate(door, record);
  WriteFixedRecord(door, door.dropFilePath, 0, record, location, location);
}
