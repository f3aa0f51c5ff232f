// The files boards of a league send each other through the BBS's mailer:
// a member sends the hub its events, the hub sends each member the round as
// it stands. A file is believed only whole, signed with the league's key and
// holding numbers that can be; who may send it is checked by the exchange.
// Nothing in a file is ever used as a path.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "league/league_message.h"

enum class LeagueMessageKind { events, state };

struct LeagueMessage {
  std::string league{};
  FtnAddress from{};
  FtnAddress to{};
  LeagueMessageKind kind = LeagueMessageKind::events;
  std::vector<LeagueEvent> events{};  // events
  LeagueRound state{};                // state
};

// The file's bytes, signed with `key`.
std::string EncodeLeagueMessage(const LeagueMessage& message, std::string_view key);

struct LeagueMessageRead {
  std::optional<LeagueMessage> message;
  std::string refusal{};  // why not, for the sysop: a line without the key or the file's bytes
};

// Checks and reads a file's bytes: format, signature, and that every number
// and text can be. Who may send it is the caller's to check.
LeagueMessageRead DecodeLeagueMessage(std::string_view bytes, std::string_view key);

// HMAC-SHA256 of `bytes` with `key`, as lower-case hex.
std::string LeagueSignature(std::string_view bytes, std::string_view key);
