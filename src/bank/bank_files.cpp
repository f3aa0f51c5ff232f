#include "bank/bank_files.h"

#include "bank/help_screens.h"
#include "books/hand_over.h"
#include "books/hand_over_recovery.h"
#include "books/locked_file.h"
#include "books/record_bytes.h"
#include "console/coloured_output.h"
#include "door/door_context.h"
#include "door/error_log.h"
#include "dropfiles/drop_file_dispatch.h"
#include "platform/clock.h"
#include "platform/dos_files.h"
#include "platform/utc_offset.h"

namespace {

// One clock reading serves both the time and its UTC offset, so the two cannot disagree around a
// change of the offset.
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
  RecordChange<AccountRecord> result =
      UpdateAccount(kAccountFileName, static_cast<int16_t>(line.record), [&](AccountRecord& account) {
        JournalEntry entry = line;
        entry.savings = account.savingsBalance;
        entry.loan = account.loanBalance;
        error = AppendJournal(JournalPath(), entry);
        return false;
      });
  if (!Succeeded(result.outcome)) return result.error != 0 ? result.error : EIO;
  return error;
}

std::string AccountBeforeDetail(const AccountRecord& before, const AccountRecord&) {
  return DetailWord("savings-before", JournalNumber(before.savingsBalance)) + " " +
         DetailWord("loan-before", JournalNumber(before.loanBalance));
}

// Only the jackpot is the old value; the winner and the date come from the record about to be
// written.
std::string SafeBeforeDetail(const SafeRecord& before, const SafeRecord& after) {
  return DetailWord("jackpot-before", JournalNumber(before.jackpot)) + " " +
         DetailWord("winner", WithoutTrailingBlanks(after.winnerName)) + " " + DetailWord("win-date", after.winDate);
}

// After the rename the change stands whatever else fails: the next start
// finishes its books.
[[noreturn]] void HandOverFailure(DoorContext& door, const HandOver& handOver, int error, int location,
                                  const std::string& path) {
  // Until the hand-over has begun, the drop file has not been changed, so an ordinary failure
  // report is enough.
  if (!handOver.begun) BankFileFailure(door, error, location, path);
  FailureCause cause = FileFailure(path, error);
  cause.reason += "; the change reached the drop file, the next start of the door completes it";
  LogError(door, ErrorNumberOfErrno(error), location, cause);
}

// Said to the caller as the call ends on a fault of the bank's files: he
// sees why, the sysop's screen and logs give the details. Nothing waits on
// him, so a hang-up now cannot keep the failure from the logs.
void TellCaller(DoorContext& door, const std::string& what) {
  ShowNotice(door, what, 12, 1);
  ShowText(door, "Please tell your SysOp.",
           TextStyle{.foreground = 14, .background = 0, .row = 14, .centre = 1, .colourCodes = 0});
}

// The intent could not be journalled: nothing the BBS reads was touched.
[[noreturn]] void NotRecorded(DoorContext& door, int error, const std::string& path) {
  TellCaller(door, "The bank could not record that, so nothing was changed.");
  BankFileFailure(door, error, kAtJournal, path);
}

// All a change of "user.dat" and one of "safe.dat" differ in: where a
// failure is told, and how their lines are worded and written.
template <typename Record>
struct BankFile {
  const char* path;
  size_t recordSize;
  int location;  // of a failed change
  std::string (*beforeDetail)(const Record& before, const Record& after);
  int (*writeLine)(const JournalEntry& line);  // 0, or the errno that undoes the change
};

const BankFile<AccountRecord> kAccountBook{kAccountFileName, kAccountRecordSize, kAtAccountWrite, AccountBeforeDetail,
                                           JournalChange};
const BankFile<SafeRecord> kSafeBook{kSafeFileName, kSafeRecordSize, kAtSafe, SafeBeforeDetail,
                                     JournalWithAccountBalances};

// One change of either file, made by `update` under the record's lock:
// with `minutesAfter` the hand-over's first steps before the write, then
// the change's journal line, closing the hand-over when one began. Any
// failure ends the door; else the record as the file holds it.
template <typename Record>
Record ChangeBankFile(
    DoorContext& door, const BankFile<Record>& file,
    const std::function<RecordChange<Record>(const Committed<Record>&, const BeforeWrite<Record>&)>& update,
    const ChangeLine<Record>& journal, const MinutesAfter& minutesAfter) {
  HandOver handOver;
  int closingError = 0;
  BeforeWrite<Record> beforeWrite;
  if (minutesAfter) beforeWrite = [&](const Record& before, const Record& after) {
    std::optional<int16_t> timeAdjust = minutesAfter();
    if (!timeAdjust) return 0;
    return BeginHandOver(door, handOver, journal(after), file.beforeDetail(before, after), *timeAdjust);
  };
  Committed<Record> committed;
  if (journal) committed = [&](int16_t, const Record& written) {
    if (!handOver.begun) return file.writeLine(journal(written));
    closingError = file.writeLine(ClosingLine(handOver, journal(written)));
    return 0;
  };
  RecordChange<Record> result = update(committed, beforeWrite);
  EndHandOver(handOver);
  if (result.outcome == ChangeOutcome::torn)
    TornBankFile(door, file.location, file.path, result.fileLength, file.recordSize);
  if (result.outcome == ChangeOutcome::undone && handOver.failedPath.empty())
    NotRecorded(door, result.error, JournalPath());
  if (result.outcome == ChangeOutcome::undone) BankFileFailure(door, result.error, kAtJournal, handOver.failedPath);
  if (!Succeeded(result.outcome)) HandOverFailure(door, handOver, result.error, file.location, file.path);
  if (closingError != 0) HandOverFailure(door, handOver, closingError, kAtJournal, JournalPath());
  return result.record;
}

}  // namespace

void RefuseUnsoundAccount(DoorContext& door, int16_t recordNumber, const std::string& fault) {
  TellCaller(door, "Your account must be checked by the SysOp before the bank can serve it.");
  LogError(door, kErrOverflow, kAtAccountRead,
           {kAccountFileName, "record " + std::to_string(recordNumber) + ": " + fault +
                                  "; it was not served nor written: run hourhoard-admin check"});
}

void RecoverBankAtStart(DoorContext& door) {
  Recovery recovery = RecoverHandOvers({kAccountFileName, kSafeFileName, JournalPath(), "."},
                                       std::to_string(door.nodeNumber), NowInJournal(door));
  if (!recovery.fullScanWhy.empty())
    NoteToSystemLog(door, "journal " + JournalPath() + " read whole to find the hand-overs left open: " +
                              recovery.fullScanWhy + "; its index is written anew");
  for (const std::string& note : recovery.notes) NoteToSystemLog(door, "journal " + JournalPath() + " " + note);
  if (recovery.error != 0) BankFileFailure(door, recovery.error, kAtRecovery, recovery.path);
  if (door.commandLineLocal || !DropFileWrittenBack(door.dropFileKind)) return;
  for (const std::string& temp : AbandonedTemporaries(door.dropFilePath)) {
    if (recovery.keep.count(temp) != 0 || recovery.keepDigests.count(LookAtOwnFile(temp).digest) != 0) continue;
    StagedFile left;
    left.temp = temp;
    DiscardStagedFile(left);
    NoteToSystemLog(door, "removed " + temp + ", left by a write of the drop file that never finished");
  }
}

void ReadCallerAccount(DoorContext& door, BankState& bank) {
  RecordChange<AccountRecord> result = ReadAccount(kAccountFileName, bank.accountRecordNumber);
  if (result.outcome == ChangeOutcome::torn)
    TornBankFile(door, kAtAccountRead, kAccountFileName, result.fileLength, kAccountRecordSize);
  if (!Succeeded(result.outcome))
    BankFileFailure(door, result.error, kAtAccountRead, kAccountFileName);
  std::string fault = AccountFault(result.record);
  if (!fault.empty()) RefuseUnsoundAccount(door, bank.accountRecordNumber, fault);
  bank.account = result.record;
}

void UpdateCallerAccount(DoorContext& door, BankState& bank, const std::function<bool(AccountRecord&)>& change,
                         const ChangeLine<AccountRecord>& journal, const MinutesAfter& minutesAfter) {
  // A record that cannot be an account is never spent from nor written.
  std::string fault;
  auto checkedChange = [&](AccountRecord& record) {
    fault = AccountFault(record);
    return fault.empty() && change(record);
  };
  auto update = [&](const Committed<AccountRecord>& committed, const BeforeWrite<AccountRecord>& beforeWrite) {
    return UpdateAccount(kAccountFileName, bank.accountRecordNumber, checkedChange, committed, beforeWrite);
  };
  AccountRecord record = ChangeBankFile<AccountRecord>(door, kAccountBook, update, journal, minutesAfter);
  if (!fault.empty()) RefuseUnsoundAccount(door, bank.accountRecordNumber, fault);
  bank.account = record;
}

SafeRecord UpdateSafeRecord(DoorContext& door, const std::function<bool(SafeRecord& record, bool exists)>& change,
                            const ChangeLine<SafeRecord>& journal, const MinutesAfter& minutesAfter) {
  auto update = [&](const Committed<SafeRecord>& committed, const BeforeWrite<SafeRecord>& beforeWrite) {
    return UpdateSafe(kSafeFileName, change, committed, beforeWrite);
  };
  return ChangeBankFile<SafeRecord>(door, kSafeBook, update, journal, minutesAfter);
}

// The account passed in should be the record as written, since its balances go into the line as
// those after the change. The name loses the blanks that pad it to 60 characters.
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

// The balances taken from bank.account are provisional: when the line is written after the safe's
// change, JournalWithAccountBalances replaces them with those in the file.
JournalEntry SafeJournalEntry(DoorContext& door, const BankState& bank, std::string_view event, float amount,
                              int timeAdjust, const SafeRecord& written) {
  JournalEntry entry = CallerJournalEntry(door, event, amount, bank.accountRecordNumber, bank.account, timeAdjust);
  entry.detail = "jackpot=" + JournalNumber(written.jackpot);
  return entry;
}

int JournalChange(const JournalEntry& entry) {
  // An entry without an event means there is nothing to journal; the 0 lets the change stand.
  if (entry.event.empty()) return 0;
  return AppendJournal(JournalPath(), entry);
}

void BankFileFailure(DoorContext& door, int error, int location, const std::string& path) {
  LogFileError(door, error, location, path);
}

// A torn file comes with no errno, so the error number is fixed and the text carries the facts: a
// length of 200 with a record size of 88, for example.
void TornBankFile(DoorContext& door, int location, const std::string& path, long long length, size_t recordSize) {
  LogError(door, kErrInputPastEnd, location,
           {path, "is " + std::to_string(length) + " bytes long, not a whole number of " + std::to_string(recordSize) +
                      "-byte records; nothing was written to it: run hourhoard-admin check"});
}
