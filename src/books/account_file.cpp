/*
 * Keeps accounts as fixed-size records whose number gives their place in the file, and converts
 * them to and from bytes. A caller is first looked up by padded name, or appended, under a lock on
 * the whole file; later reads and changes go by number and lock just that record. Both writing
 * paths give WriteChange a write step and a step that undoes it. Results carry an outcome or an
 * error number. The plausibility checks stand apart: reading and writing do not call them.
 */
#include "books/account_file.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>

#include "books/locked_file.h"
#include "books/record_bytes.h"

namespace {

// Each field starts where the one before it ends: a 60-byte name, two 4-byte singles and two
// 10-byte dates, so 78 + 10 = 88. Changing a width shifts the later fields and misreads existing
// files.
constexpr size_t kNameOffset = 0;
constexpr size_t kLoanOffset = 60;
constexpr size_t kSavingsOffset = 64;
constexpr size_t kOpenedOffset = 68;
constexpr size_t kLastSafeOffset = 78;
// The whole file of 32767 records is read in a handful of large blocks.
constexpr size_t kRecordsPerBlock = 8192;

// Record 1 starts at 0 and record 3 at 176. The int parameter lets UpdateAccount ask for record
// 32768 to find where 32767 ends.
off_t RecordOffset(int recordNumber) {
  return static_cast<off_t>(recordNumber - 1) * static_cast<off_t>(kAccountRecordSize);
}

RecordChange<AccountRecord> Failed(const LockedFile& file) {
  RecordChange<AccountRecord> result;
  result.error = file.error;
  return result;
}

// No upper test is needed, as int16_t ends at kMaxAccountRecords.
bool ValidRecordNumber(int16_t recordNumber) { return recordNumber >= 1; }

// Reads the record at its place; a short read leaves zero bytes.
bool ReadRecordAt(LockedFile& file, int16_t recordNumber, AccountRecord& record) {
  // A read wholly past the end also succeeds and gives a record of zero bytes, which is why
  // UpdateAccount tests the file length itself before writing.
  char bytes[kAccountRecordSize] = {};
  if (ReadLockedAt(file, RecordOffset(recordNumber), bytes, sizeof bytes) < 0) return false;
  record = DecodeAccountRecord(std::string_view(bytes, sizeof bytes));
  return true;
}

bool WriteRecordAt(LockedFile& file, int16_t recordNumber, const AccountRecord& record) {
  std::string bytes = EncodeAccountRecord(record);
  return WriteLockedAt(file, RecordOffset(recordNumber), bytes.data(), bytes.size());
}

}  // namespace

bool SoundMinutes(float value) {
  // Whole numbers up to 32767 are exact in a float, so comparing with floor rejects only real
  // fractions: 12.5 differs from 12.
  return std::isfinite(value) && value >= 0 && value <= 32767 && value == std::floor(value);
}

std::string MinutesFault(std::string_view what, float value) {
  if (SoundMinutes(value)) return "";
  char text[32];
  // to_chars writes no terminating zero, so the string below is built from the start and end
  // pointers.
  auto [end, error] = std::to_chars(text, text + sizeof text, value);
  return std::string(what) + " is " + (error == std::errc() ? std::string(text, end) : "nan") +
         ", not a whole number of minutes from 0 to 32767";
}

std::string AccountFault(const AccountRecord& record) {
  // The cast keeps bytes from 0x80 up from counting as negative, and so as control bytes, where
  // char is signed. Padding blanks pass; a NUL does not.
  for (char c : record.accountName)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return "the name holds control bytes";
  std::string fault = MinutesFault("savings", record.savingsBalance);
  if (fault.empty()) fault = MinutesFault("loan", record.loanBalance);
  return fault;
}

std::string EncodeAccountRecord(const AccountRecord& record) {
  // Starting from 88 zero bytes fixes the record's length whatever the fields hold.
  std::string bytes(kAccountRecordSize, '\0');
  PutText(bytes, kNameOffset, record.accountName, kAccountNameWidth, ' ');
  PutSingle(bytes, kLoanOffset, record.loanBalance);
  PutSingle(bytes, kSavingsOffset, record.savingsBalance);
  PutText(bytes, kOpenedOffset, record.openedDate, kAccountDateWidth, '\0');
  PutText(bytes, kLastSafeOffset, record.lastSafeDate, kAccountDateWidth, '\0');
  return bytes;
}

AccountRecord DecodeAccountRecord(std::string_view bytes) {
  AccountRecord record;
  record.accountName = GetText(bytes, kNameOffset, kAccountNameWidth);
  record.loanBalance = GetSingle(bytes, kLoanOffset);
  record.savingsBalance = GetSingle(bytes, kSavingsOffset);
  record.openedDate = GetText(bytes, kOpenedOffset, kAccountDateWidth);
  record.lastSafeDate = GetText(bytes, kLastSafeOffset, kAccountDateWidth);
  return record;
}

std::string StoredAccountName(std::string_view fullName) {
  return FixedWidth(fullName, kAccountNameWidth, ' ');
}

RecordChange<AccountRecord> FindOrAddAccount(const std::string& path, std::string_view fullName,
                                             std::string_view today, const Committed<AccountRecord>& committed) {
  // The whole file is locked so that two nodes never append at one number.
  LockedFile file;
  if (!OpenLocked(file, path, 0, 0, false)) return Failed(file);
  off_t length = LockedFileLength(file);
  if (length < 0) return Failed(file);
  // A length of 180 is two records and 4 bytes over. This comes before the search, so even a
  // caller with a record gets the torn outcome.
  if (length % static_cast<off_t>(kAccountRecordSize) != 0) {
    // The torn record may be an account: a new one over it would lose it.
    RecordChange<AccountRecord> torn;
    torn.outcome = ChangeOutcome::torn;
    torn.fileLength = length;
    return torn;
  }
  // Names that agree in their first 60 characters give the same key and so share a record.
  std::string key = StoredAccountName(fullName);
  std::string block(kRecordsPerBlock * kAccountRecordSize, '\0');
  int firstInBlock = 1;
  for (;;) {
    ssize_t got = ReadLockedAt(file, RecordOffset(firstInBlock), block.data(), block.size());
    if (got < 0) return Failed(file);
    size_t whole = static_cast<size_t>(got) / kAccountRecordSize;
    for (size_t i = 0; i < whole && firstInBlock + static_cast<int>(i) <= kMaxAccountRecords; ++i) {
      const char* bytes = block.data() + i * kAccountRecordSize;
      // Compares the stored bytes directly, so case counts and only the matching record is
      // decoded. The first match wins.
      if (std::memcmp(bytes, key.data(), kAccountNameWidth) != 0) continue;
      RecordChange<AccountRecord> found;
      found.outcome = ChangeOutcome::unchanged;
      found.recordNumber = static_cast<int16_t>(firstInBlock + static_cast<int>(i));
      found.record = DecodeAccountRecord(std::string_view(bytes, kAccountRecordSize));
      return found;
    }
    // A full block may have more behind it. With exactly 8192 records the next read finds none,
    // and the new number is 8193.
    if (whole == kRecordsPerBlock && firstInBlock + static_cast<int>(whole) <= kMaxAccountRecords) {
      firstInBlock += static_cast<int>(whole);
      continue;
    }
    int newNumber = firstInBlock + static_cast<int>(whole);
    RecordChange<AccountRecord> added;
    if (newNumber > kMaxAccountRecords) {
      added.outcome = ChangeOutcome::full;
      return added;
    }
    added.record.accountName = key;
    added.record.openedDate = FixedWidth(today, kAccountDateWidth, '\0');
    added.recordNumber = static_cast<int16_t>(newNumber);
    // Returns the file to the length measured under this lock, which removes the appended record.
    auto cutBack = [&] { TruncateLocked(file, length); };
    auto write = [&](const AccountRecord& record) {
      if (WriteRecordAt(file, added.recordNumber, record)) return 0;
      // A record cut short by a full disk must not be left torn.
      cutBack();
      return file.error;
    };
    WriteChange<AccountRecord>(added, added.record, write, cutBack, committed, {});
    // Set only when the outcome is written, so a failed addition is not reported as a new account.
    added.created = added.outcome == ChangeOutcome::written;
    return added;
  }
}

RecordChange<AccountRecord> ReadAccount(const std::string& path, int16_t recordNumber) {
  // A change that declines stops before the length test, so a missing record comes back as zero
  // bytes with the outcome unchanged, not torn.
  return UpdateAccount(path, recordNumber, [](AccountRecord&) { return false; });
}

RecordChange<AccountRecord> UpdateAccount(const std::string& path, int16_t recordNumber,
                                          const std::function<bool(AccountRecord&)>& change,
                                          const Committed<AccountRecord>& committed,
                                          const BeforeWrite<AccountRecord>& beforeWrite) {
  RecordChange<AccountRecord> result;
  // Number 0 would give an offset of -88, so it is turned away before the file is opened.
  if (!ValidRecordNumber(recordNumber)) {
    result.error = EINVAL;
    return result;
  }
  LockedFile file;
  if (!OpenLocked(file, path, RecordOffset(recordNumber), kAccountRecordSize, false)) return Failed(file);
  off_t oldLength = LockedFileLength(file);
  if (oldLength < 0 || !ReadRecordAt(file, recordNumber, result.record)) return Failed(file);
  // Kept from before the change, to undo a write and to report the record in the torn case.
  AccountRecord before = result.record;
  result.recordNumber = recordNumber;
  if (!change(result.record)) {
    result.outcome = ChangeOutcome::unchanged;
    return result;
  }
  // The whole record must already be there: record 3 ends at byte 264, so a file of 200 bytes is
  // torn for it.
  if (oldLength < RecordOffset(recordNumber + 1)) {
    // Never written past the end: the record would land after a torn one.
    result.outcome = ChangeOutcome::torn;
    result.fileLength = oldLength;
    result.record = before;
    return result;
  }
  auto write = [&](const AccountRecord& record) { return WriteRecordAt(file, recordNumber, record) ? 0 : file.error; };
  auto putBack = [&] { WriteRecordAt(file, recordNumber, before); };
  WriteChange<AccountRecord>(result, before, write, putBack, committed, beforeWrite);
  return result;
}

AccountFileContents ReadAccountFile(const std::string& path, const std::function<void()>& whileLocked) {
  AccountFileContents contents;
  LockedFile file;
  if (!OpenLockedForReading(file, path, 0, 0)) {
    if (file.error != ENOENT) {
      contents.error = file.error;
      return contents;
    }
    // There is no file to lock here, but the callback still runs, so the caller's other reading
    // takes place either way.
    if (whileLocked) whileLocked();
    contents.status = AccountFileStatus::ok;
    return contents;
  }
  contents.exists = true;
  std::string bytes;
  if (!ReadWholeLocked(file, bytes)) {
    contents.error = file.error;
    return contents;
  }
  // A file of 200 bytes gives two records and 24 trailing bytes.
  size_t whole = bytes.size() / kAccountRecordSize;
  contents.records.reserve(whole);
  std::string_view all(bytes);
  for (size_t i = 0; i < whole; ++i)
    contents.records.push_back(DecodeAccountRecord(all.substr(i * kAccountRecordSize, kAccountRecordSize)));
  contents.trailingBytes = bytes.substr(whole * kAccountRecordSize);
  if (whileLocked) whileLocked();
  // The status starts as failed, so an early return after an error needs to set only the error
  // number.
  contents.status = AccountFileStatus::ok;
  return contents;
}

// The position in the vector becomes the record number, index 0 being record 1, so reordering
// would give callers' numbers to other accounts.
std::string EncodeAccountFile(const std::vector<AccountRecord>& records) {
  std::string bytes;
  bytes.reserve(records.size() * kAccountRecordSize);
  for (const AccountRecord& record : records) bytes += EncodeAccountRecord(record);
  return bytes;
}
