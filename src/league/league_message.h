// What a league's boards know of its safe: a member's events (failed visits
// and wins, each numbered by the board) and the round as the hub tells it,
// and the lines in which files hold them. Every line is read as untrusted:
// numbers that cannot be, and texts a caller's name cannot hold, are refused.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

constexpr const char* kLeagueFormat = "hourhoard-league 1";
// A league file is small; anything larger is refused unread.
constexpr size_t kLeagueFileLimit = 256 * 1024;
constexpr size_t kLeagueNameWidth = 80;  // a caller's name, as the safe holds it
constexpr float kLeagueJackpotLimit = 32767;
constexpr uint32_t kLeagueRoundLimit = 1000000000;
constexpr uint64_t kLeagueSequenceLimit = 1ULL << 53;

// A FidoNet-technology address, zone:net/node[.point].
struct FtnAddress {
  int zone = 0;
  int net = 0;
  int node = 0;
  int point = 0;
  bool operator==(const FtnAddress&) const = default;
};
std::optional<FtnAddress> ParseFtnAddress(std::string_view text);
std::string FtnAddressText(const FtnAddress& address);

enum class LeagueEventKind { failed, won };

// One event of a member board: a caller failed all his tries, or cracked the safe.
struct LeagueEvent {
  uint64_t sequence = 0;  // the board's own count, from 1, never reused
  uint32_t round = 0;     // the round the board was playing
  LeagueEventKind kind = LeagueEventKind::failed;
  std::string date{};       // mm-dd-yyyy on the board
  float jackpot = 0;      // a win: the minutes the board paid its caller
  std::string name{};       // a win: the caller, as the safe writes him (CP437)
  bool operator==(const LeagueEvent&) const = default;
};

// A win as the hub recorded it.
struct LeagueWin {
  uint32_t round = 0;
  FtnAddress board{};
  std::string date{};
  float jackpot = 0;
  std::string name{};
  bool first = true;  // false: "also cracked", a win already under way when the round closed
  bool operator==(const LeagueWin&) const = default;
};

// What the hub knows of a board, for the standings.
struct LeagueBoard {
  FtnAddress address{};
  uint64_t failed = 0;  // failed visits, every round
  uint64_t won = 0;
  std::string lastHeard{};  // mm-dd-yyyy of the hub's last file from it; "" never
  bool operator==(const LeagueBoard&) const = default;
};

// The round as the hub tells it.
struct LeagueRound {
  uint64_t stateSequence = 0;  // grows with every state the hub sends
  uint32_t round = 0;
  int combination[3] = {0, 0, 0};
  float jackpot = 5;
  uint64_t acknowledged = 0;   // the highest event of the addressee the hub has applied
  std::vector<LeagueWin> wins{};  // newest first, a bounded history
  std::vector<LeagueBoard> boards{};
  bool operator==(const LeagueRound&) const = default;
};

// The lines of a round (its state, combination and jackpot, wins, boards)
// and of events, as league files and the boards' own books hold them.
std::string LeagueRoundLines(const LeagueRound& state);
std::string LeagueEventLines(const std::vector<LeagueEvent>& events);
// Reads one such line into `state` or `events`; false when it is not one or
// holds what cannot be. `sawRound` keeps a second round line out.
bool ReadLeagueLine(std::string_view line, LeagueRound& state, std::vector<LeagueEvent>& events, bool& sawRound);

