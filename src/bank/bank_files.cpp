#include "bank/bank_files.h"

#include "bank/locked_file.h"
#include "bank/record_bytes.h"
#include "door/door_context.h"
#include "door/error_log.h"
#include "platform/clock.h"
#include "platform/utc_offset.h"

void ReadCallerAccount(DoorContext& door, BankState& bank) {
  AccountFileResult result = ReadAccount(kAccountFileName, bank.accountRecordNumber);
  if (result.status != AccountFileStatus::ok)
    BankFileFailure(door, result.error, kLocationAccountRead, kAccountFileName);
  bank.account = result.record;
}

void UpdateCallerAccount(DoorContext& door, BankState& bank, const std::function<bool(AccountRecord&)>& change,
                         const AccountJournalLine& journal) {
  AccountCommitted committed;
  if (journal) committed = [&](int16_t, const AccountRecord& written) { return JournalChange(journal(written)); };
  AccountFileResult result = UpdateAccount(kAccountFileName, bank.accountRecordNumber, change, committed);
  if (result.status == AccountFileStatus::undone) BankFileFailure(door, result.error, kLocationJournal, JournalPath());
  if (result.status != AccountFileStatus::ok) BankFileFailure(door, result.error, kLocationAccountWrite, kAccountFileName);
  bank.account = result.record;
}

SafeRecord UpdateSafeRecord(DoorContext& door, const std::function<bool(SafeRecord& record, bool exists)>& change,
                            const SafeJournalLine& journal) {
  SafeCommitted committed;
  if (journal) committed = [&](const SafeRecord& written) { return JournalChange(journal(written)); };
  SafeFileResult result = UpdateSafe(kSafeFileName, change, committed);
  if (result.undone) BankFileFailure(door, result.error, kLocationJournal, JournalPath());
  if (!result.ok) BankFileFailure(door, result.error, kLocationSafe, kSafeFileName);
  return result.record;
}

JournalEntry CallerJournalEntry(DoorContext& door, std::string_view event, float amount, int16_t recordNumber,
                                const AccountRecord& account, int timeAdjust) {
  ClockReading now = door.platform.clock->Now();
  JournalEntry entry;
  entry.time = JournalTime(now, UtcOffsetSecondsAt(now));
  entry.node = std::to_string(door.nodeNumber);
  entry.name = WithoutTrailingBlanks(account.accountName);
  entry.event = event;
  entry.amount = amount;
  entry.savings = account.savingsBalance;
  entry.loan = account.loanBalance;
  entry.timeAdjust = timeAdjust;
  entry.record = recordNumber;
  return entry;
}

JournalEntry SafeJournalEntry(DoorContext& door, const BankState& bank, std::string_view event, float amount,
                              int timeAdjust, const SafeRecord& written) {
  JournalEntry entry = CallerJournalEntry(door, event, amount, bank.accountRecordNumber, bank.account, timeAdjust);
  entry.detail = "jackpot=" + JournalNumber(written.jackpot);
  return entry;
}

int JournalChange(const JournalEntry& entry) {
  if (entry.event.empty()) return 0;
  return AppendJournal(JournalPath(), entry);
}

void BankFileFailure(DoorContext& door, int error, int location, const std::string& path) {
  LogFileError(door, error, location, path);
}
