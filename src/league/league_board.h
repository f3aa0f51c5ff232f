// A board's league book on disk ("league.dat", under the lock of
// "league.lck"), and the safe it makes the board show.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "books/safe_file.h"
#include "league/league_books.h"

constexpr const char* kLeagueBookFileName = "league.dat";
constexpr const char* kLeagueHubFileName = "league-hub.dat";
constexpr const char* kLeagueLockFileName = "league.lck";

// The board's book under its lock: `change` gets it (empty when there is
// none yet) and says whether to write it back. Nothing when it is damaged;
// `problem` says so.
bool UpdateLeagueBook(const std::string& directory, const std::function<bool(LeagueMemberBook&)>& change,
                      std::string& problem);
// The book as it stands, for showing; nothing with `problem` when damaged.
std::optional<LeagueMemberBook> ReadLeagueBook(const std::string& directory, std::string& problem);

// The safe as a league board shows it: the round's combination, the
// jackpot as heard plus this board's own failures not yet counted, and the
// last winner (this board's own, when it cracked the round and waits for the next).
void ShowLeagueInSafe(const LeagueMemberBook& book, SafeRecord& safe);

