// A board's side of the league's mail: its books on disk, the safe it
// shows, and the files it hands to the BBS's mailer (binkd or any mailer
// that reads a Bink-style outbound) and takes from its inbound. The door
// itself never waits on the network: the sysop's scheduler runs these
// through `hourhoard-admin league`.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "books/journal.h"
#include "books/safe_file.h"
#include "league/league_board.h"
#include "league/league_settings.h"

constexpr const char* kLeagueSpoolDirectory = "league/out";       // files handed to the mailer
constexpr const char* kLeagueRefusedDirectory = "league/refused";  // files refused, kept for the sysop
constexpr const char* kLeagueFileSuffix = ".hhl";

// What one run did and found, a line each, for the sysop.
struct LeagueReport {
  std::vector<std::string> done;
  std::vector<std::string> problems;
};

// The time and node of the journal lines a run writes.
struct LeagueRunContext {
  std::string directory;  // the door's
  LeagueSettings settings;
  std::string key;
  JournalEntry stamp;     // time and node
  std::string today;      // mm-dd-yyyy
  std::function<std::array<int, 3>()> draw;  // a new round's combination
};

// Member: hands the hub every event it has not acknowledged.
LeagueReport SendLeagueEvents(const LeagueRunContext& run);
// Member: takes the hub's states from the inbound.
LeagueReport ReceiveLeagueStates(const LeagueRunContext& run);
// Hub: takes the members' events from the inbound and its own board's,
// closes rounds, and hands every member the round as it stands.
LeagueReport RunLeagueHub(const LeagueRunContext& run);
