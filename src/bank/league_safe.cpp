/*
 * Keeps the safe's record in step with the board's league book. FollowLeague, LeagueFailure and
 * LeagueWin each hand WithBook a change to run inside UpdateLeagueBook, after which the record is
 * refreshed from the book. LeagueSafeClosed only reads the book and words the reason why the
 * caller cannot play.
 */
#include "bank/league_safe.h"

#include <syslog.h>

#include "books/journal.h"
#include "door/system_services.h"
#include "league/league_exchange.h"
#include "platform/system_log.h"

namespace {

// The board's book changed by `change` under its lock, and the record
// brought to it; nothing when the book cannot be used (said in the system log).
template <typename Change>
bool WithBook(SafeRecord& record, Change change) {
  std::string problem;
  bool ok = UpdateLeagueBook("", [&](LeagueMemberBook& book) {
    bool changed = change(book);
    // Runs after the change and whatever it returned, so the record shows the book with the change
    // already in it.
    ShowLeagueInSafe(book, record);
    return changed;
  }, problem);
  if (!ok) WriteSystemLog(LOG_ERR, "league: " + problem);
  return ok;
}

}  // namespace

std::string LeagueSafeClosed(const BankState& bank) {
  if (!bank.league.joined) return "";
  std::string problem = bank.league.problem;
  std::optional<LeagueMemberBook> book;
  if (problem.empty()) book = ReadLeagueBook("", problem);
  if (!problem.empty()) {
    WriteSystemLog(LOG_ERR, "league: " + problem + "; the safe is closed");
    return "The league's safe is closed: the sysop must check its files.";
  }
  // Tested before the open check, so a board that has heard no round yet is not told that its safe
  // was cracked.
  if (book->heard.round == 0) return "The league's safe opens once this board hears from the hub.";
  if (!LeagueSafeOpen(*book)) return "The safe was cracked here! The league's next round opens soon.";
  return "";
}

bool FollowLeague(SafeRecord& record) {
  SafeRecord before = record;
  // Changing nothing is enough here: WithBook brings the record to the book even when the change
  // returns false.
  WithBook(record, [](LeagueMemberBook&) { return false; });
  return !(record == before);
}

std::optional<LeagueEvent> LeagueFailure(DoorContext& door, SafeRecord& record) {
  std::optional<LeagueEvent> event;
  WithBook(record, [&](LeagueMemberBook& book) {
    // The event then stays empty, while the record still follows the book.
    if (!LeagueSafeOpen(book)) return false;  // cracked meanwhile on this board: nothing to grow
    event = RecordLeagueFailure(book, ClockDateText(door));
    return true;
  });
  return event;
}

std::optional<LeagueEvent> LeagueWin(DoorContext& door, SafeRecord& record, float jackpot, const std::string& name) {
  std::optional<LeagueEvent> event;
  WithBook(record, [&](LeagueMemberBook& book) {
    event = RecordLeagueWin(book, ClockDateText(door), jackpot, name);
    return true;
  });
  return event;
}

void AddLeagueDetail(std::string& detail, const BankState& bank, const LeagueEvent& event) {
  if (bank.league.settings) AddDetail(detail, "league", bank.league.settings->name);
  AddDetail(detail, "round", std::to_string(event.round));
  AddDetail(detail, "seq", std::to_string(event.sequence));
}
