// The admin tool's view of the safe, and the sysop's two changes to it.
#pragma once

#include <string>
#include <vector>

#include "admin/admin_run.h"
#include "books/safe_file.h"

// safe [--new-combination] [--jackpot N]
int SafeCommand(AdminRun& run, const std::vector<std::string>& args);

// Three digits drawn uniformly from 0 to 9.
void DrawCombination(SafeRecord& record);

extern const char* const kSafeHelp;
