#include "bank/bank_files.h"

#include "books/hand_over.h"
#include "books/hand_over_recovery.h"
#include "books/locked_file.h"
#include "books/record_bytes.h"
#include "door/door_context.h"
#include "door/error_log.h"
#include "dropfiles/drop_file_dispatch.h"
#include "platform/clock.h"
#include "platform/dos_files.h"
#include "platform/utc_offset.h"

namespace {

std::string NowInJournal(DoorContext& door) {
  ClockReading now = door.platform.clock->Now();
  return JournalTime(now, UtcOffsetSecondsAt(now));
}

// A safe line's balances are the account's as they stand while the line is
// written, under the account's lock: replayed, it must not undo a change
// another node made in the meantime.
int JournalWithAccountBalances(const JournalEntry& line) {
  if (line.event.empty()) return 0;
  int error = 0;
  AccountFileResult result = UpdateAccount(kAccountFileName, static_cast<int16_t>(line.record), [&](AccountRecord& account) {
    JournalEntry entry = line;
    entry.savings = account.savingsBalance;
    entry.loan = account.loanBalance;
    error = AppendJournal(JournalPath(), entry);
    return false;
  });
  if (result.status != AccountFileStatus::ok) return result.error != 0 ? result.error : EIO;
  return error;
}

std::string BeforeDetail(const AccountRecord& before) {
  return DetailWord("savings-before", JournalNumber(before.savingsBalance)) + " " +
         DetailWord("loan-before", JournalNumber(before.loanBalance));
}

std::string SafeBeforeDetail(const SafeRecord& before, const SafeRecord& after) {
  return DetailWord("jackpot-before", JournalNumber(before.jackpot)) + " " +
         DetailWord("winner", WithoutTrailingBlanks(after.winnerName)) + " " + DetailWord("win-date", after.winDate);
}

// After the rename the change stands whatever else fails: the next start
// finishes its books.
[[noreturn]] void HandOverFailure(DoorContext& door, const HandOver& handOver, int error, int location,
                                  const std::string& path) {
  if (!handOver.begun) BankFileFailure(door, error, location, path);
  FailureCause cause = FileFailure(path, error);
  cause.reason += "; the change reached the drop file, the next start of the door completes it";
  LogError(door, ErrorNumberOfErrno(error), location, cause);
}

}  // namespace

void RecoverBankAtStart(DoorContext& door) {
  Recovery recovery =
      RecoverHandOvers({kAccountFileName, kSafeFileName, JournalPath()}, std::to_string(door.nodeNumber), NowInJournal(door));
  for (const std::string& note : recovery.notes) NoteToSystemLog(door, "journal " + JournalPath() + " " + note);
  if (recovery.error != 0) BankFileFailure(door, recovery.error, kAtRecovery, recovery.path);
  if (door.commandLineLocal || !DropFileWrittenBack(door.dropFileKind)) return;
  for (const std::string& temp : AbandonedTemporaries(door.dropFilePath)) {
    if (recovery.keep.count(temp) != 0) continue;
    StagedFile left;
    left.temp = temp;
    DiscardStagedFile(left);
    NoteToSystemLog(door, "removed " + temp + ", left by a write of the drop file that never finished");
  }
}

void ReadCallerAccount(DoorContext& door, BankState& bank) {
  AccountFileResult result = ReadAccount(kAccountFileName, bank.accountRecordNumber);
  if (result.status == AccountFileStatus::torn)
    TornBankFile(door, kAtAccountRead, kAccountFileName, result.fileLength, kAccountRecordSize);
  if (result.status != AccountFileStatus::ok)
    BankFileFailure(door, result.error, kAtAccountRead, kAccountFileName);
  bank.account = result.record;
}

void UpdateCallerAccount(DoorContext& door, BankState& bank, const std::function<bool(AccountRecord&)>& change,
                         const AccountJournalLine& journal, const MinutesAfter& minutesAfter) {
  HandOver handOver;
  int closingError = 0;
  AccountBeforeWrite beforeWrite;
  if (minutesAfter) beforeWrite = [&](const AccountRecord& before, const AccountRecord& after) {
    std::optional<int16_t> timeAdjust = minutesAfter();
    if (!timeAdjust) return 0;
    return BeginHandOver(door, handOver, journal(after), BeforeDetail(before), *timeAdjust);
  };
  AccountCommitted committed;
  if (journal) committed = [&](int16_t, const AccountRecord& written) {
    if (!handOver.begun) return JournalChange(journal(written));
    closingError = JournalChange(ClosingLine(handOver, journal(written)));
    return 0;
  };
  AccountFileResult result = UpdateAccount(kAccountFileName, bank.accountRecordNumber, change, committed, beforeWrite);
  EndHandOver(handOver);
  if (result.status == AccountFileStatus::torn)
    TornBankFile(door, kAtAccountWrite, kAccountFileName, result.fileLength, kAccountRecordSize);
  if (result.status == AccountFileStatus::undone)
    BankFileFailure(door, result.error, kAtJournal, handOver.failedPath.empty() ? JournalPath() : handOver.failedPath);
  if (result.status != AccountFileStatus::ok)
    HandOverFailure(door, handOver, result.error, kAtAccountWrite, kAccountFileName);
  if (closingError != 0) HandOverFailure(door, handOver, closingError, kAtJournal, JournalPath());
  bank.account = result.record;
}

SafeRecord UpdateSafeRecord(DoorContext& door, const std::function<bool(SafeRecord& record, bool exists)>& change,
                            const SafeJournalLine& journal, const MinutesAfter& minutesAfter) {
  HandOver handOver;
  int closingError = 0;
  SafeBeforeWrite beforeWrite;
  if (minutesAfter) beforeWrite = [&](const SafeRecord& before, const SafeRecord& after) {
    std::optional<int16_t> timeAdjust = minutesAfter();
    if (!timeAdjust) return 0;
    return BeginHandOver(door, handOver, journal(after), SafeBeforeDetail(before, after), *timeAdjust);
  };
  SafeCommitted committed;
  if (journal) committed = [&](const SafeRecord& written) {
    if (!handOver.begun) return JournalWithAccountBalances(journal(written));
    closingError = JournalWithAccountBalances(ClosingLine(handOver, journal(written)));
    return 0;
  };
  SafeFileResult result = UpdateSafe(kSafeFileName, change, committed, beforeWrite);
  EndHandOver(handOver);
  if (result.torn) TornBankFile(door, kAtSafe, kSafeFileName, static_cast<long long>(result.length), kSafeRecordSize);
  if (result.undone)
    BankFileFailure(door, result.error, kAtJournal, handOver.failedPath.empty() ? JournalPath() : handOver.failedPath);
  if (!result.ok) HandOverFailure(door, handOver, result.error, kAtSafe, kSafeFileName);
  if (closingError != 0) HandOverFailure(door, handOver, closingError, kAtJournal, JournalPath());
  return result.record;
}

JournalEntry CallerJournalEntry(DoorContext& door, std::string_view event, float amount, int16_t recordNumber,
                                const AccountRecord& account, int timeAdjust) {
  JournalEntry entry;
  entry.time = NowInJournal(door);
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

void TornBankFile(DoorContext& door, int location, const std::string& path, long long length, size_t recordSize) {
  LogError(door, kErrInputPastEnd, location,
           {path, "is " + std::to_string(length) + " bytes long, not a whole number of " + std::to_string(recordSize) +
                      "-byte records; nothing was written to it: run hourhoard-admin check"});
}
