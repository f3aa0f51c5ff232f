// "user.dat": one 88-byte record per caller who has used the bank, found by
// name; no header, no index, records never deleted. Every access holds a
// POSIX record lock so that nodes never lose each other's changes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "books/record_change.h"

constexpr const char* kAccountFileName = "user.dat";
constexpr size_t kAccountRecordSize = 88;
constexpr size_t kAccountNameWidth = 60;
constexpr size_t kAccountDateWidth = 10;
// Record numbers are 16-bit signed, counted from 1.
constexpr int kMaxAccountRecords = 32767;

struct AccountRecord {
  std::string accountName = std::string(kAccountNameWidth, ' ');   // blank-padded
  float loanBalance = 0;                                            // minutes owed
  float savingsBalance = 0;                                         // minutes on deposit
  std::string openedDate = std::string(kAccountDateWidth, '\0');    // mm-dd-yyyy
  std::string lastSafeDate = std::string(kAccountDateWidth, '\0');  // ten NULs before the first visit
  bool operator==(const AccountRecord&) const = default;
};

// The one test of what an account may hold, shared by the door, the admin
// tool's check, --repair and replay: savings and loan each a whole number
// of minutes (the door moves only whole minutes) from 0 to 32767 (the
// 16-bit minutes, wider than any limit security.dat can give), and a name
// without control bytes, as no caller's name has. "" when the record
// passes, else why not.
std::string AccountFault(const AccountRecord& record);
// "savings is 12.5, not a whole number of minutes from 0 to 32767", or "".
std::string MinutesFault(std::string_view what, float value);
// Whole minutes from 0 to 32767.
bool SoundMinutes(float value);

// The 88 bytes of a record; text fields are cut or padded to their widths.
std::string EncodeAccountRecord(const AccountRecord& record);
// A record from its bytes; bytes missing from a short record read as zero.
AccountRecord DecodeAccountRecord(std::string_view bytes);
// A name as the record stores it: cut to 60 characters, blank-padded.
std::string StoredAccountName(std::string_view fullName);

// Finds the caller's record by his name as stored (cut to 60), or writes a
// new one with zero balances and `today` as its opening date at the first
// record number after the last. A file that ends in part of a record
// (a crash or a full disk) is torn: nothing is added or written to it.
RecordChange<AccountRecord> FindOrAddAccount(const std::string& path, std::string_view fullName,
                                             std::string_view today, const Committed<AccountRecord>& committed = {});

// Reads record `recordNumber` as it stands (missing bytes read as zero).
RecordChange<AccountRecord> ReadAccount(const std::string& path, int16_t recordNumber);

// Read-change-write of one record under one lock: `change` gets the record
// as it stands in the file and returns whether to write it back.
RecordChange<AccountRecord> UpdateAccount(const std::string& path, int16_t recordNumber,
                                          const std::function<bool(AccountRecord&)>& change,
                                          const Committed<AccountRecord>& committed = {},
                                          const BeforeWrite<AccountRecord>& beforeWrite = {});

enum class AccountFileStatus {
  ok,
  failed,  // the file could not be opened, locked or read
};

struct AccountFileContents {
  AccountFileStatus status = AccountFileStatus::failed;
  int error = 0;                       // errno when failed
  bool exists = false;                 // false: no file (no accounts yet)
  std::vector<AccountRecord> records;  // record n at index n - 1
  std::string trailingBytes;           // an incomplete last record
};

// Every record of the file under a shared lock of the whole file (nodes
// wait while it is read); never creates the file. `whileLocked` runs before
// the lock is let go, to read another file at the same moment.
AccountFileContents ReadAccountFile(const std::string& path, const std::function<void()>& whileLocked = {});

// The bytes of a whole file of these records.
std::string EncodeAccountFile(const std::vector<AccountRecord>& records);
