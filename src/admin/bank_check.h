// The admin tool's check of "user.dat" and "safe.dat" against what the door
// can use, and the repaired copies it writes beside them (never in place).
#pragma once

#include <string>
#include <vector>

#include "admin/admin_run.h"
#include "books/account_file.h"
#include "books/safe_file.h"

// One piece of damage: the file, the record (0: the file as a whole) and what is wrong.
struct Finding {
  std::string file;
  int record = 0;
  std::string text;
  bool operator==(const Finding&) const = default;
};

struct Replay;

// `journal`, when there is one, names the account a torn tail most likely was.
std::vector<Finding> CheckAccounts(const AccountFileContents& contents, const Replay* journal = nullptr);
std::vector<Finding> CheckSafe(const SafeFileContents& safe);

// Mends the accounts in `contents` and says what it changed, one line each:
// a record that cannot be an account goes to `quarantine` (a line with its
// offset, why, and its bytes in hex) and its place stays, empty, unless no
// sound record follows; later accounts of a name are renamed; a torn tail
// is rebuilt from the journal's account of its number, or quarantined.
// Never a minute more than a sound record held.
std::vector<std::string> RepairAccounts(AccountFileContents& contents, const Replay* journal,
                                        std::string& quarantine);
// Mends the safe (a new one when the file holds none) and says what it changed.
std::vector<std::string> RepairSafe(SafeFileContents& safe);

// check [--repair]
int CheckCommand(AdminRun& run, const std::vector<std::string>& args);

extern const char* const kCheckHelp;
