// The bank's door-side access to its data files: a failure to open, lock,
// read or write one is a run-time failure and goes to LogError. Every change
// is journalled under the lock it was made under; a journal line that cannot
// be written undoes its change and goes to LogError too, so the caller is
// never told of a change the books do not show. A change of minutes goes
// through a hand-over (books/hand_over.h).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "bank/bank_state.h"
#include "books/journal.h"
#include "books/safe_file.h"

struct DoorContext;

// The journal line of a change once it is written; an empty event writes none.
template <typename Record>
using ChangeLine = std::function<JournalEntry(const Record& written)>;
// The caller's timeAdjust after a change that moves minutes; nothing when
// this change moves none after all.
using MinutesAfter = std::function<std::optional<int16_t>()>;

// Before anything else of the bank: settles the hand-overs a killed door
// left open, under the bank's locks, and clears temporaries left beside
// the drop file; what it did goes to the journal and the system log.
void RecoverBankAtStart(DoorContext& door);

// Reads the caller's record into bank.account.
void ReadCallerAccount(DoorContext& door, BankState& bank);

// Read-change-write of the caller's record under its lock; bank.account
// ends as the file holds it. `change` returns whether to write. With
// `minutesAfter` the change is handed over with the drop file.
void UpdateCallerAccount(DoorContext& door, BankState& bank, const std::function<bool(AccountRecord&)>& change,
                         const ChangeLine<AccountRecord>& journal = {}, const MinutesAfter& minutesAfter = {});

// Read-change-write of the safe under its lock; the record as it ends.
// With `minutesAfter` a change that moves minutes is handed over.
SafeRecord UpdateSafeRecord(DoorContext& door, const std::function<bool(SafeRecord& record, bool exists)>& change,
                            const ChangeLine<SafeRecord>& journal = {}, const MinutesAfter& minutesAfter = {});

// A journal line of this caller's: now, his node, the minutes moved, the
// account as written and his timeAdjust after the change.
JournalEntry CallerJournalEntry(DoorContext& door, std::string_view event, float amount, int16_t recordNumber,
                                const AccountRecord& account, int timeAdjust);

// A journal line of a change to the safe in this caller's visit: as
// CallerJournalEntry, and the jackpot after. Its balances are read when it
// is written, under the account's lock.
JournalEntry SafeJournalEntry(DoorContext& door, const BankState& bank, std::string_view event, float amount,
                              int timeAdjust, const SafeRecord& written);

// Journals a change once it is written: 0, or the errno that undoes it.
int JournalChange(const JournalEntry& entry);

// Reports a failed file operation (errno) on `path` and ends the door.
[[noreturn]] void BankFileFailure(DoorContext& door, int error, int location, const std::string& path);

// The caller's record fails AccountFault: he is told the sysop must check
// the bank, and the call ends on the error (LINTEL.ERR and the system log
// name the record and why); nothing is spent from it or written to it.
[[noreturn]] void RefuseUnsoundAccount(DoorContext& door, int16_t recordNumber, const std::string& fault);

// A bank file that ends in part of a record: the door stops and tells the
// sysop to check it, rather than lose the account the tail may be.
[[noreturn]] void TornBankFile(DoorContext& door, int location, const std::string& path, long long length,
                               size_t recordSize);
