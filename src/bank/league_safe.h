// The safe of a board in a league: safe.dat is this board's copy of the
// league's round (its combination, the jackpot as heard plus this board's
// own failures not yet counted, the last winner), kept in step with the
// board's league book under the safe's lock.
#pragma once

#include <optional>
#include <string>

#include "bank/bank_state.h"
#include "books/safe_file.h"
#include "league/league_books.h"

struct DoorContext;

// Why the league's safe cannot be played now, as the caller reads it; ""
// when it can (or the board is in no league).
std::string LeagueSafeClosed(const BankState& bank);

// Brings `record` to the league's round; true when it changed. Called under
// the safe's lock, so no other node's visit is half-way meanwhile.
bool FollowLeague(SafeRecord& record);
// A caller failed his three tries: the event goes into the book, and the
// record shows the jackpot grown by it. The event as recorded.
std::optional<LeagueEvent> LeagueFailure(DoorContext& door, SafeRecord& record);
// A caller cracked the round and is paid `jackpot` here; the round stays
// closed on this board until the hub's next one arrives.
std::optional<LeagueEvent> LeagueWin(DoorContext& door, SafeRecord& record, float jackpot, const std::string& name);
// The journal's words for a league event.
void AddLeagueDetail(std::string& detail, const BankState& bank, const LeagueEvent& event);
