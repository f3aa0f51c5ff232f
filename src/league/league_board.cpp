/*
 * Changes a board's league book on disk as one locked read, change and write, and turns a book
 * into what the safe shows. Both ways of reading share one rule: an absent file gives a fresh
 * book, while an unreadable or damaged one gives a problem text.
 */
#include "league/league_board.h"

#include <cerrno>
#include <cstring>

#include "books/locked_file.h"
#include "books/record_bytes.h"
#include "platform/dos_files.h"

namespace {

std::string InDirectory(const std::string& directory, const std::string& name) {
  return directory.empty() ? name : directory + "/" + name;
}

// No book yet is an empty one. A book that is there but cannot be read is
// not: taken as empty, the board would number its events from 1 again and
// the hub would pass them over as already counted.
std::optional<LeagueMemberBook> ReadBookAt(const std::string& path, std::string& problem) {
  std::optional<std::string> bytes = ReadDosFile(path);
  if (!bytes) {
    int error = DosFileReadError(path);
    if (error == ENOENT) return LeagueMemberBook{};
    problem = "cannot read " + path + ": " + std::strerror(error != 0 ? error : EIO);
    return std::nullopt;
  }
  std::optional<LeagueMemberBook> book = DecodeLeagueMemberBook(*bytes);
  if (!book) problem = path + " is damaged";
  return book;
}

}  // namespace

bool UpdateLeagueBook(const std::string& directory, const std::function<bool(LeagueMemberBook&)>& change,
                      std::string& problem) {
  LockedFile lock;
  // The lock comes before the read. Otherwise two doors could load the same nextSequence and the
  // later write would drop the other's event.
  if (!OpenLocked(lock, InDirectory(directory, kLeagueLockFileName), 0, 1, false)) {
    problem = std::string("cannot lock the league's books: ") + std::strerror(lock.error);
    return false;
  }
  std::string path = InDirectory(directory, kLeagueBookFileName);
  std::optional<LeagueMemberBook> book = ReadBookAt(path, problem);
  if (!book) return false;
  // True here means no failure, not that something was written: when `change` declines, the file
  // stays untouched.
  if (!change(*book)) return true;
  if (!WriteDosFileAtomically(path, EncodeLeagueMemberBook(*book))) {
    problem = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

std::optional<LeagueMemberBook> ReadLeagueBook(const std::string& directory, std::string& problem) {
  return ReadBookAt(InDirectory(directory, kLeagueBookFileName), problem);
}

void ShowLeagueInSafe(const LeagueMemberBook& book, SafeRecord& safe) {
  for (int k = 0; k < 3; ++k) safe.combination[static_cast<size_t>(k)] = static_cast<float>(book.heard.combination[k]);
  safe.jackpot = LeagueJackpot(book);
  const LeagueEvent* ownWin = nullptr;
  // A win still pending for the heard round takes precedence over the hub's list, which cannot
  // include it yet.
  for (const LeagueEvent& event : book.pending)
    if (event.kind == LeagueEventKind::won && event.round == book.heard.round) ownWin = &event;
  std::string name = "NOBODY";
  std::string date = "00-00-0000";
  if (ownWin != nullptr) {
    name = ownWin->name;
    date = ownWin->date;
    // The round is cracked here, so the start value replaces the jackpot set above, even if the
    // hub's last state said 40.
    safe.jackpot = kLeagueJackpotStart;
  } else if (!book.heard.wins.empty()) {
    // AddWin puts new wins at the front, so this is the last one the hub applied.
    name = book.heard.wins.front().name;
    date = book.heard.wins.front().date;
  }
  safe.winnerName = FixedWidth(name, kSafeWinnerWidth, ' ');
  safe.winDate = FixedWidth(date, kSafeDateWidth, ' ');
}

