// hourhoard-admin league: the board's side of a league's mail, run from the
// BBS's event scheduler, cron or a systemd timer.
#pragma once

#include <string>
#include <vector>

#include "admin/admin_run.h"

extern const char* const kLeagueHelp;

int LeagueCommand(AdminRun& run, const std::vector<std::string>& args);
