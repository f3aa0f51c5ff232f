// The bank's door-side access to its data files: a failure to open, lock,
// read or write one is a run-time failure and goes to LogError.
#pragma once

#include <functional>
#include <string>

#include "bank/bank_state.h"
#include "bank/safe_file.h"

struct DoorContext;

// Location codes the error log gives for the bank's file work.
constexpr int kLocationAccountLookup = 510;
constexpr int kLocationAccountRead = 511;
constexpr int kLocationAccountWrite = 512;
constexpr int kLocationSafe = 520;

// Reads the caller's record into bank.account.
void ReadCallerAccount(DoorContext& door, BankState& bank);

// Read-change-write of the caller's record under its lock; bank.account
// ends as the file holds it. `change` returns whether to write.
void UpdateCallerAccount(DoorContext& door, BankState& bank, const std::function<bool(AccountRecord&)>& change);

// Read-change-write of the safe under its lock; the record as it ends.
SafeRecord UpdateSafeRecord(DoorContext& door, const std::function<bool(SafeRecord& record, bool exists)>& change);

// Reports a failed file operation (errno) on `path` and ends the door.
[[noreturn]] void BankFileFailure(DoorContext& door, int error, int location, const std::string& path);
