// The bank's bulletin for the BBS's bulletin menu (see bank/bulletin.h).
#pragma once

#include <string>
#include <vector>

#include "admin/admin_run.h"

// bulletin [--ansi|--ascii|--json] [--top N] [-o FILE]
int BulletinCommand(AdminRun& run, const std::vector<std::string>& args);

extern const char* const kBulletinHelp;
