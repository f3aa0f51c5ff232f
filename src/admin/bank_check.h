// The admin tool's check of "user.dat" and "safe.dat" against what the door
// can use, and the repaired copies it writes beside them (never in place).
#pragma once

#include <string>
#include <vector>

#include "admin/admin_run.h"
#include "bank/account_file.h"
#include "bank/safe_file.h"

// One piece of damage: the file, the record (0: the file as a whole) and what is wrong.
struct Finding {
  std::string file;
  int record = 0;
  std::string text;
  bool operator==(const Finding&) const = default;
};

std::vector<Finding> CheckAccounts(const AccountFileContents& contents);
std::vector<Finding> CheckSafe(const SafeFileContents& safe);

// Mends the accounts in place in `contents` (names, balances, duplicates, an
// incomplete last record) and says what it changed, one line each.
std::vector<std::string> RepairAccounts(AccountFileContents& contents);
// Mends the safe (a new one when the file holds none) and says what it changed.
std::vector<std::string> RepairSafe(SafeFileContents& safe);

// check [--repair]
int CheckCommand(AdminRun& run, const std::vector<std::string>& args);

extern const char* const kCheckHelp;
