// What every command of the admin tool shares: the door's directory, the
// text it prints, and how it ends. Commands print into strings, so a test
// runs the tool in-process and reads what a sysop would have read.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "books/journal.h"

// Exit codes of the tool.
constexpr int kAdminOk = 0;
constexpr int kAdminFindings = 1;  // check found damage, replay found disagreements
constexpr int kAdminFailed = 2;    // bad usage, a missing directory, an unreadable file, an unknown name

struct AdminRun {
  std::string directory = ".";  // the door's directory
  std::string out;              // for standard output
  std::string err;              // for standard error
  // The journal's node field for the changes made: the admin tool, or the
  // web console that runs its commands.
  std::string journalSource = kJournalAdminNode;
};

// A file of the bank's in the door's directory.
std::string BankPath(const AdminRun& run, const char* name);
// A path the sysop gave: taken relative to the door's directory (-C DIR)
// unless it is absolute.
std::string GivenPath(const AdminRun& run, const std::string& path);

// Reports an error ("hourhoard-admin: " + text) and returns kAdminFailed.
int AdminError(AdminRun& run, const std::string& text);

// "cannot read PATH: reason" for an errno.
std::string CannotText(const char* doing, const std::string& path, int error);

// A journal line of the admin tool's (or of `source`), stamped now.
JournalEntry AdminJournalEntry(std::string_view event, std::string_view source = kJournalAdminNode);

// A number of minutes given on the command line: a whole number from 0 to
// 32767, as the door's balances and jackpot hold them.
bool ParseMinutes(std::string_view text, float& minutes);

// The next argument after option `args[i]`, or false when there is none.
bool OptionValue(const std::vector<std::string>& args, size_t& i, std::string& value);

// True when the arguments ask for the command's help.
bool WantsHelp(const std::vector<std::string>& args);
