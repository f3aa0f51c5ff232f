// The league's books on each board: what a member last heard from the hub
// and its own events the hub has not yet acknowledged, and on the hub the
// round itself. Plain records and the rules that change them; files and the
// mailer are elsewhere.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "league/league_message.h"

constexpr float kLeagueJackpotStart = 5;
constexpr float kLeagueJackpotStep = 5;

// A board's own side of the league (the hub's callers play through one too).
struct LeagueMemberBook {
  LeagueRound heard{};             // the hub's last state to this board; round 0: nothing heard yet
  uint64_t nextSequence = 1;     // the number of this board's next event
  std::vector<LeagueEvent> pending{};  // this board's events the hub has not acknowledged
  bool operator==(const LeagueMemberBook&) const = default;
};

// The safe can be played: a round has been heard and this board has not cracked it yet.
bool LeagueSafeOpen(const LeagueMemberBook& book);
// The jackpot this board shows and pays: the hub's as heard, plus this
// board's own failed visits of the round that the hub has not counted yet.
float LeagueJackpot(const LeagueMemberBook& book);
// A caller failed his tries; the event as recorded.
LeagueEvent RecordLeagueFailure(LeagueMemberBook& book, const std::string& date);
// A caller cracked the round and was paid `jackpot` on this board.
LeagueEvent RecordLeagueWin(LeagueMemberBook& book, const std::string& date, float jackpot, const std::string& name);
// Takes a state from the hub. Nothing changes for a state no newer than the
// one heard (a file applied twice, or late); a state that cannot follow the
// one heard gives a refusal.
struct LeagueStateTaken {
  bool taken = false;
  std::string refusal{};
};
LeagueStateTaken TakeLeagueState(LeagueMemberBook& book, const LeagueRound& state);

// The hub's book: the round, and how far each board's events are applied.
struct LeagueHubBook {
  LeagueRound round{};  // acknowledged unused: it is per board
  struct Applied {
    FtnAddress board;
    uint64_t sequence = 0;
    bool operator==(const Applied&) const = default;
  };
  std::vector<Applied> applied{};
  bool operator==(const LeagueHubBook&) const = default;
};

// A new hub's first round.
LeagueHubBook NewLeagueHub(const std::array<int, 3>& combination);

struct LeagueEventsApplied {
  size_t applied = 0;
  size_t already = 0;  // applied before: a file seen twice
  std::string refusal{};  // nothing was applied: the file holds what cannot be
};
// Applies a board's events, each once: a failed visit of the round grows
// its jackpot by 5; the first win of the round closes it (new combination
// from `draw`, jackpot back to 5); a win of a round already closed is
// recorded as also cracked. `today` is the hub's date, mm-dd-yyyy.
LeagueEventsApplied ApplyLeagueEvents(LeagueHubBook& hub, const FtnAddress& from,
                                      const std::vector<LeagueEvent>& events, const std::string& today,
                                      const std::function<std::array<int, 3>()>& draw);
// The state the hub sends `board`.
LeagueRound LeagueStateFor(const LeagueHubBook& hub, const FtnAddress& board);

// The books as their files hold them, and back; nothing when the bytes are
// not a book this version writes (damaged: the caller reports it).
std::string EncodeLeagueMemberBook(const LeagueMemberBook& book);
std::optional<LeagueMemberBook> DecodeLeagueMemberBook(std::string_view bytes);
std::string EncodeLeagueHubBook(const LeagueHubBook& hub);
std::optional<LeagueHubBook> DecodeLeagueHubBook(std::string_view bytes);
