#include "dropfiles/pcboard_user_file.h"

#include "door/door_context.h"
#include "door/error_log.h"
#include "door/system_services.h"

namespace {

// Offsets and widths of the fields the door uses.
constexpr size_t kCity = 25, kCityWidth = 24;
constexpr size_t kDataPhone = 61, kHomePhone = 74, kPhoneWidth = 13;
// One width serves the three dates of the record: last call, last scan and expiration.
constexpr size_t kLastCall = 87, kDateWidth = 6;
constexpr size_t kExpertMode = 98;
constexpr size_t kProtocol = 99;
constexpr size_t kLastScan = 101;
constexpr size_t kSecurity = 107;
constexpr size_t kTimesOn = 108;
constexpr size_t kPageLength = 110;
constexpr size_t kUploads = 111;
constexpr size_t kDownloads = 113;
constexpr size_t kComment = 123, kCommentWidth = 30;
// Taken by TakeUserFields but not put by WriteUserRecord, so a rewrite leaves these two bytes as
// they were read.
constexpr size_t kMinutesUsedToday = 183;
constexpr size_t kExpiration = 185;

// A record the file does not hold yet: blank texts, zero numbers.
RecordBytes EmptyUserRecord() {
  // Blanks suit the text fields only: two blank bytes would read as the number 8224, so the byte
  // and 16-bit fields are zeroed one by one.
  RecordBytes record(kUserRecordLength, ' ');
  for (size_t offset : {kSecurity, kPageLength}) PutByte(record, offset, 0);
  for (size_t offset : {kTimesOn, kUploads, kDownloads, kMinutesUsedToday}) PutInt16(record, offset, 0);
  return record;
}

// Record 1 starts at 0 and record 3 at 800. A number below 1 would point before the start of the
// file, so RequireRecordNumber has to run first.
off_t RecordOffset(int16_t recordNumber) { return static_cast<off_t>(recordNumber - 1) * kUserRecordLength; }

void RequireRecordNumber(DoorContext& door, int locationCode) {
  if (door.userRecordNumber < 1)
    LogError(door, kErrBadRecordNumber, locationCode, {door.pcbUsersPath, "the drop file gives no user record number"});
}

}  // namespace

std::string DateFromYymmdd(const std::string& yymmdd) {
  // Pieces as far as the text reaches: a short date gives short pieces, and
  // YymmddFromDate then refuses it, so its bytes are never rewritten.
  auto piece = [&](size_t from) { return from < yymmdd.size() ? yymmdd.substr(from, 2) : std::string(); };
  // For example "970415" gives "04-15-97", while "9704" gives "04--97", which is too short for
  // YymmddFromDate to accept.
  return piece(2) + "-" + piece(4) + "-" + piece(0);
}

std::string YymmddFromDate(const std::string& date) {
  // Checks length and dashes only, not digits or ranges. "04-15-97" passes and becomes "970415"; a
  // date with a four-digit year has ten characters and is refused.
  if (date.size() != 8 || date[2] != '-' || date[5] != '-') return "";
  return date.substr(6, 2) + date.substr(0, 2) + date.substr(3, 2);
}

void ReadUserRecord(DoorContext& door, int locationCode) {
  RequireRecordNumber(door, locationCode);
  RecordBytes got = ReadFixedRecord(door, door.pcbUsersPath, RecordOffset(door.userRecordNumber), kUserRecordLength,
                                    locationCode);
  // The bytes that were read go over an empty record, so a short or empty read still leaves 400
  // bytes and the fields past its end hold blanks or zeros.
  RecordBytes record = EmptyUserRecord();
  std::copy(got.begin(), got.end(), record.begin());
  door.held.userRecord = record;
}

void TakeUserFields(DoorContext& door) {
  const RecordBytes& record = door.held.userRecord;
  door.userCity = Trimmed(GetText(record, kCity, kCityWidth));
  door.dataPhone = Trimmed(GetText(record, kDataPhone, kPhoneWidth));
  door.homePhone = Trimmed(GetText(record, kHomePhone, kPhoneWidth));
  door.expertMode = GetText(record, kExpertMode, 1);
  door.defaultProtocol = GetText(record, kProtocol, 1);
  door.securityLevel = GetByte(record, kSecurity);
  door.timesOn = GetInt16(record, kTimesOn);
  door.screenLength = GetByte(record, kPageLength);
  door.uploadCount = GetInt16(record, kUploads);
  door.downloadCount = GetInt16(record, kDownloads);
  door.userComment = GetText(record, kComment, kCommentWidth);
  door.minutesUsedToday = GetInt16(record, kMinutesUsedToday);
  TakeUserDates(door, door);
}

void TakeUserDates(DropFileFields& dropFile, CallIdentity& call) {
  const RecordBytes& record = dropFile.held.userRecord;
  dropFile.lastScanDate = GetText(record, kLastScan, kDateWidth);
  dropFile.expirationDate = GetText(record, kExpiration, kDateWidth);
  call.lastCallDate = DateFromYymmdd(Trimmed(GetText(record, kLastCall, kDateWidth)));
}

void WriteUserRecord(DoorContext& door, int locationCode) {
  RequireRecordNumber(door, locationCode);
  RecordBytes record = door.held.userRecord;
  // With no record held, for instance when none was read, the write starts from an empty one, so
  // every offset below lies inside the buffer.
  if (record.size() != kUserRecordLength) record = EmptyUserRecord();
  PutText(record, kCity, kCityWidth, door.userCity);
  PutText(record, kDataPhone, kPhoneWidth, door.dataPhone);
  PutText(record, kHomePhone, kPhoneWidth, door.homePhone);
  // A date the BBS left blank or malformed keeps its bytes rather than turning into dashes.
  std::string lastCall = YymmddFromDate(door.lastCallDate);
  if (!lastCall.empty()) PutText(record, kLastCall, kDateWidth, lastCall);
  PutText(record, kExpertMode, 1, door.expertMode);
  PutText(record, kProtocol, 1, door.defaultProtocol);
  PutText(record, kLastScan, kDateWidth, door.lastScanDate);
  PutByte(record, kSecurity, ByteClamped(door.securityLevel));
  PutInt16(record, kTimesOn, door.timesOn);
  PutByte(record, kPageLength, ByteClamped(door.screenLength));
  PutInt16(record, kUploads, static_cast<int16_t>(door.uploadCount));
  PutInt16(record, kDownloads, static_cast<int16_t>(door.downloadCount));
  PutText(record, kComment, kCommentWidth, door.userComment);
  PutText(record, kExpiration, kDateWidth, door.expirationDate);
  WriteFixedRecord(door, door.pcbUsersPath, RecordOffset(door.userRecordNumber), record, locationCode, locationCode);
}
