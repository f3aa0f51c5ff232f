// "league.cfg" in the door's directory: a board joins a league with it.
// Without the file the safe is the board's own, as it always was.
//
//   league   Hour League          the league's name, the same on every board
//   address  1:100/2              this board's FTN address
//   hub      1:100/1              the hub's (the hub gives its own)
//   outbound /var/spool/ftn/out   the mailer's outbound (BSO) of the league's zone
//   inbound  /var/spool/ftn/in    the mailer's secure inbound
//   key-file league.key           the league's shared key (relative: to the door's directory)
//   member   1:100/2              the hub only: a member board, one line each
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "league/league_message.h"

constexpr const char* kLeagueSettingsFileName = "league.cfg";
// The shortest key the league accepts, in bytes.
constexpr size_t kLeagueKeyMinimum = 16;

struct LeagueSettings {
  std::string name{};
  FtnAddress self{};
  FtnAddress hub{};
  std::string outbound{};
  std::string inbound{};
  std::string keyFile{};  // as given: the path, never the key
  std::vector<FtnAddress> members{};
};

inline bool LeagueHub(const LeagueSettings& settings) { return settings.self == settings.hub; }

struct LeagueSettingsRead {
  bool joined = false;  // league.cfg exists
  std::optional<LeagueSettings> settings;
  std::string problem{};  // joined but unusable: what and where
};

// Reads and checks `directory`/league.cfg.
LeagueSettingsRead ReadLeagueSettings(const std::string& directory);

struct LeagueKeyRead {
  std::optional<std::string> key;
  std::string problem{};  // never holds the key
};

// The key from its file, which must be a regular file of this user that
// nobody else may read (like an SSH key), of at least 16 bytes; a line end
// at its end is not part of it.
LeagueKeyRead ReadLeagueKey(const LeagueSettings& settings, const std::string& directory);

// The league line of the set-up check: nothing for a board in no league,
// else whether league.cfg, its key and the mailer's directories will do.
struct LeagueSetUp {
  bool ok = false;
  std::string text{};
};
std::optional<LeagueSetUp> CheckLeagueSetUp(const std::string& directory);
