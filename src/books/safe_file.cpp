/*
 * Reads and changes the single fixed-size record at the start of the safe's file. Encode and
 * Decode translate between a SafeRecord and its bytes by the offsets below. UpdateSafe does read,
 * change, write and commit under one exclusive lock, leaving the order of the last steps to
 * WriteChange; ReadSafe takes a shared lock on the same range, so it waits while an update runs.
 */
#include "books/safe_file.h"

#include <cerrno>

#include "books/locked_file.h"
#include "books/record_bytes.h"

namespace {

// The fields lie end to end: 12 bytes hold three singles, 80 lie before the date and 10 before the
// jackpot. Moving one changes the layout of files already written.
constexpr size_t kDigitOffset = 0;
constexpr size_t kWinnerOffset = 12;
constexpr size_t kDateOffset = 92;
constexpr size_t kJackpotOffset = 102;

}  // namespace

SafeRecord NewSafeRecord() {
  SafeRecord record;
  // Padded to full width, the same form in which DecodeSafeRecord returns a name.
  record.winnerName = FixedWidth("NOBODY", kSafeWinnerWidth, ' ');
  record.winDate = "00-00-0000";
  record.jackpot = kSafeJackpotStart;
  return record;
}

std::string EncodeSafeRecord(const SafeRecord& record) {
  // Takes its full size first, since PutSingle writes into existing bytes and does not grow the
  // string.
  std::string bytes(kSafeRecordSize, '\0');
  for (size_t i = 0; i < record.combination.size(); ++i) PutSingle(bytes, kDigitOffset + 4 * i, record.combination[i]);
  PutText(bytes, kWinnerOffset, record.winnerName, kSafeWinnerWidth, ' ');
  PutText(bytes, kDateOffset, record.winDate, kSafeDateWidth, '\0');
  PutSingle(bytes, kJackpotOffset, record.jackpot);
  return bytes;
}

SafeRecord DecodeSafeRecord(std::string_view bytes) {
  SafeRecord record;
  for (size_t i = 0; i < record.combination.size(); ++i) record.combination[i] = GetSingle(bytes, kDigitOffset + 4 * i);
  record.winnerName = GetText(bytes, kWinnerOffset, kSafeWinnerWidth);
  record.winDate = GetText(bytes, kDateOffset, kSafeDateWidth);
  record.jackpot = GetSingle(bytes, kJackpotOffset);
  return record;
}

RecordChange<SafeRecord> UpdateSafe(const std::string& path,
                                    const std::function<bool(SafeRecord& record, bool exists)>& change,
                                    const Committed<SafeRecord>& committed,
                                    const BeforeWrite<SafeRecord>& beforeWrite) {
  RecordChange<SafeRecord> result;
  result.recordNumber = 1;
  LockedFile file;
  if (!OpenLocked(file, path, 0, kSafeRecordSize, false)) {
    result.error = file.error;
    // The outcome is still `failed`, its initial value.
    return result;
  }
  char bytes[kSafeRecordSize];
  ssize_t got = ReadLockedAt(file, 0, bytes, sizeof bytes);
  if (got < 0) {
    result.error = file.error;
    return result;
  }
  // No bytes at all means a new file, a full record an existing one; a count between the two is
  // torn and is left untouched.
  bool existed = got == static_cast<ssize_t>(kSafeRecordSize);
  if (got > 0 && !existed) {
    result.outcome = ChangeOutcome::torn;
    result.fileLength = got;
    return result;
  }
  result.record = existed ? DecodeSafeRecord(std::string_view(bytes, sizeof bytes)) : NewSafeRecord();
  // Kept so that a refused change can report the record as it stood.
  SafeRecord before = result.record;
  if (!change(result.record, existed)) {
    result.outcome = ChangeOutcome::unchanged;
    return result;
  }
  auto write = [&](const SafeRecord& record) {
    std::string out = EncodeSafeRecord(record);
    return WriteLockedAt(file, 0, out.data(), out.size()) ? 0 : file.error;
  };
  // Puts back the raw bytes as read, not a decoded and encoded copy, so the old content returns
  // exactly. Without a record before, `got` is 0: nothing is written and the file is cut to empty
  // again.
  auto putBack = [&] {
    WriteLockedAt(file, 0, bytes, static_cast<size_t>(got));
    if (!existed) TruncateLocked(file, got);
  };
  WriteChange<SafeRecord>(result, before, write, putBack, committed, beforeWrite);
  result.created = result.outcome == ChangeOutcome::written && !existed;
  return result;
}

SafeFileContents ReadSafe(const std::string& path) {
  SafeFileContents contents;
  LockedFile file;
  if (!OpenLockedForReading(file, path, 0, kSafeRecordSize)) {
    // An absent file is a valid answer, with no error and `exists` not set.
    contents.ok = file.error == ENOENT;
    contents.error = contents.ok ? 0 : file.error;
    return contents;
  }
  contents.exists = true;
  off_t length = LockedFileLength(file);
  char bytes[kSafeRecordSize];
  // A failed length check takes the same error path as a failed read.
  ssize_t got = length < 0 ? -1 : ReadLockedAt(file, 0, bytes, sizeof bytes);
  if (got < 0) {
    contents.error = file.error;
    return contents;
  }
  // The length of the whole file, which may exceed the record; `whole` asks only that a full
  // record could be read.
  contents.length = static_cast<size_t>(length);
  contents.whole = got == static_cast<ssize_t>(kSafeRecordSize);
  if (contents.whole) contents.record = DecodeSafeRecord(std::string_view(bytes, sizeof bytes));
  contents.ok = true;
  return contents;
}
