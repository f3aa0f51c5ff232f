// The admin tool's commands on accounts: the table of every account, one
// account with its journal lines, and a sysop's change of balances.
#pragma once

#include <string>
#include <vector>

#include "admin/admin_run.h"

// accounts [--sort record|name|savings|loan] [--json | --csv]
int AccountsCommand(AdminRun& run, const std::vector<std::string>& args);
// show NAME
int ShowCommand(AdminRun& run, const std::vector<std::string>& args);
// set NAME [--savings N] [--loan N]
int SetCommand(AdminRun& run, const std::vector<std::string>& args);

extern const char* const kAccountsHelp;
extern const char* const kShowHelp;
extern const char* const kSetHelp;
