#include "bank/bank_files.h"

#include "bank/locked_file.h"
#include "core/error_log.h"

void ReadCallerAccount(DoorContext& door, BankState& bank) {
  AccountFileResult result = ReadAccount(kAccountFileName, bank.accountRecordNumber);
  if (result.status != AccountFileStatus::ok)
    BankFileFailure(door, result.error, kLocationAccountRead, kAccountFileName);
  bank.account = result.record;
}

void UpdateCallerAccount(DoorContext& door, BankState& bank, const std::function<bool(AccountRecord&)>& change) {
  AccountFileResult result = UpdateAccount(kAccountFileName, bank.accountRecordNumber, change);
  if (result.status != AccountFileStatus::ok)
    BankFileFailure(door, result.error, kLocationAccountWrite, kAccountFileName);
  bank.account = result.record;
}

SafeRecord UpdateSafeRecord(DoorContext& door, const std::function<bool(SafeRecord& record, bool exists)>& change) {
  SafeFileResult result = UpdateSafe(kSafeFileName, change);
  if (!result.ok) BankFileFailure(door, result.error, kLocationSafe, kSafeFileName);
  return result.record;
}

void BankFileFailure(DoorContext& door, int error, int location, const std::string& path) {
  LogFileError(door, error, location, path);
}
