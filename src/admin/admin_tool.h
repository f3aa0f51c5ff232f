// hourhoard-admin: the sysop's tool for the bank's books. Run in the door's
// directory or given it with -C; takes the door's own record locks, so it is
// safe while nodes are running.
#pragma once

#include <string>
#include <vector>

#include "admin/admin_run.h"

// Runs the tool on its arguments (without the program name); the exit code.
int RunAdmin(AdminRun& run, const std::vector<std::string>& args);

extern const char* const kAdminHelp;
