// The bank's bulletin: a screen for the BBS's bulletin menu with the top
// savers, the safe's jackpot and its last winner, and the date. Written by
// `hourhoard-admin bulletin` and, when HOURHOARD_BULLETIN names a file,
// by the door after every call, so the BBS never shows a stale one.
#pragma once

#include <string>
#include <vector>

#include "books/account_file.h"
#include "books/safe_file.h"
#include "league/league_books.h"

struct ClockReading;
struct DoorContext;

enum class BulletinFormat {
  kAnsi,   // CP437 with ANSI colours, 80 x 23 at most, in the door's look
  kAscii,  // plain text, CP437 letters as ASCII stand-ins
  kJson,   // for scripts and web pages, names in UTF-8
};

constexpr int kBulletinDefaultTop = 10;
constexpr int kBulletinMaxTop = 10;  // what fits a screen of 23 rows with the safe below

struct BulletinFacts {
  std::vector<AccountRecord> accounts;
  bool safeExists = false;  // safe.dat holds a whole record
  SafeRecord safe;
  std::string date;  // mm-dd-yyyy
  std::string time;  // hh:mm
  // A board of a league: the league's standings as last heard from its hub.
  std::string leagueName;
  LeagueMemberBook league;
};

struct BulletinReading {
  int error = 0;           // errno when user.dat or safe.dat could not be read
  std::string failedPath;  // the file that could not be read
  BulletinFacts facts;     // date and time still to fill in
};

// user.dat and safe.dat in `directory`, read at one moment under the
// door's locks. A missing file is no error: no accounts, no safe yet.
BulletinReading ReadBulletinFacts(const std::string& directory);

// Dates the facts "mm-dd-yyyy" and "hh:mm" from the reading.
void StampBulletinFacts(BulletinFacts& facts, const ClockReading& now);

// The bulletin's bytes: CR LF line ends for the screens, LF for JSON.
std::string BulletinText(const BulletinFacts& facts, BulletinFormat format, int top);
// The league's bulletin: its round and jackpot, the biggest wins and the
// boards by failed visits, as this board last heard them.
std::string LeagueBulletinText(const BulletinFacts& facts, BulletinFormat format, int top);

// The format a file name asks for: .json, .txt or .asc, else ANSI.
BulletinFormat BulletinFormatOfName(const std::string& path);

// After a call: rewrites the file HOURHOARD_BULLETIN names (relative to the
// door's directory), through a temporary file and a rename. A failure goes
// to the system log and changes nothing else.
void RefreshBulletin(DoorContext& door);
