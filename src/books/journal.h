// "bank.log": the bank's books. Every change the door or the admin tool
// makes to "user.dat" or "safe.dat" appends one line, written under the lock
// of the change it describes, in one write to a file opened for appending,
// so nodes never interleave or lose a line. Plain text: a header line naming
// the format version and the fields, then one event a line, fields
// separated by tabs, LF line ends. Bytes that are not printable ASCII (a tab
// or a CP437 letter in a name), and the backslash, are written as \xNN.
// The safe's combination is never written.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"

constexpr const char* kJournalFileName = "bank.log";
// An environment variable that names another journal file.
constexpr const char* kJournalPathVariable = "HOURHOARD_JOURNAL";
constexpr const char* kJournalFormat = "#hourhoard-journal 1";
// The node field of a change made with the admin tool.
constexpr const char* kJournalAdminNode = "admin";

// The events, as the journal names them.
namespace journal_event {
constexpr const char* kNewAccount = "new-account";
constexpr const char* kDeposit = "deposit";
constexpr const char* kWithdraw = "withdraw";
constexpr const char* kBorrow = "borrow";
constexpr const char* kPayBack = "payback";
constexpr const char* kSafeVisit = "safe-visit";   // the caller's try for the day is stamped
constexpr const char* kSafeTry = "safe-try";       // three tries failed: the jackpot grew
constexpr const char* kSafeWon = "safe-won";       // cracked: the jackpot was paid
constexpr const char* kSafeNew = "safe-new";       // a missing or damaged safe was started again
constexpr const char* kAdminSet = "admin-set";
constexpr const char* kAdminJackpot = "admin-jackpot";
constexpr const char* kAdminCombination = "admin-combination";
constexpr const char* kHandOver = "hand-over";                // a change of minutes begins (books/hand_over.h)
constexpr const char* kHandOverUndone = "hand-over-undone";  // ... and was undone: the BBS never saw it
constexpr const char* kLeagueRound = "league-round";        // safe.dat shows the league's round as last heard
constexpr const char* kLeagueRefused = "league-refused";    // a league file was refused and kept aside
}  // namespace journal_event

struct JournalEntry {
  std::string time;               // local ISO 8601 with the UTC offset
  std::string node;               // the door's node number, or "admin"
  std::string name;               // the account's name as stored, trailing blanks removed
  std::string event;
  float amount = 0;               // minutes the event moved
  float savings = 0;              // the account's balances after the event
  float loan = 0;
  std::optional<int> timeAdjust;  // the caller's after the event; none from the admin tool
  int record = 0;                 // the account's record number; 0 when no account is involved
  std::string detail;             // words of the form key=value
  bool operator==(const JournalEntry&) const = default;
};

// The journal's path: HOURHOARD_JOURNAL when set, else "bank.log", taken
// relative to `directory` when not absolute ("" is the current one).
std::string JournalPath(const std::string& directory = "");

// "2026-12-23T10:00:00+01:00".
std::string JournalTime(const ClockReading& local, long utcOffsetSeconds);

// A single as the journal writes it: the shortest text that reads back the same.
std::string JournalNumber(float value);

// The header line (with its line end).
std::string JournalHeader();
// One entry as its line (with its line end).
std::string EncodeJournalLine(const JournalEntry& entry);

enum class JournalLineKind {
  entry,         // a line of a known event
  unknownEvent,  // well formed, but an event this version does not know
  header,
  foreign,       // not a journal line at all
};

struct JournalLine {
  JournalLineKind kind = JournalLineKind::foreign;
  JournalEntry entry;  // for entry and unknownEvent
};

// Reads one line (without its line end; a CR before it is allowed).
JournalLine ParseJournalLine(std::string_view line);

// Appends the entry under an exclusive lock on the journal, after the
// header when the journal is new and after a line end when its last line
// was torn; `sync` waits until it is on the disk. A line is written whole or
// not at all: a write cut short is cut back off. 0, or the errno of the failure.
int AppendJournal(const std::string& path, const JournalEntry& entry, bool sync = false);

// A detail word "key=value"; blanks and '%' in the value as %20 and %25, so
// a path or a name stays one word.
std::string DetailWord(std::string_view key, std::string_view value);
// Adds a word to a detail text.
void AddDetail(std::string& detail, std::string_view key, std::string_view value);
// The values of every word of `key`, in their order.
std::vector<std::string> DetailValues(std::string_view detail, std::string_view key);
// The first one, or "" when there is none.
std::string DetailValue(std::string_view detail, std::string_view key);

struct JournalRead {
  bool ok = false;
  int error = 0;        // errno when not ok
  bool exists = false;  // false: no journal yet
  size_t lines = 0;     // lines read
};

// The journal at one moment: opened, and its length taken, under a shared
// lock that is let go at once. Lines are only ever appended, each in one
// write under the lock, so what lies before `length` stays as it is and is
// read without holding anyone up. A journal that is no regular file (a
// pipe, "-" for standard input) is read to its end.
struct JournalSnapshot {
  int fd = -1;
  off_t length = -1;  // -1: to the end
  JournalRead read;   // ok and exists once opened; the error otherwise
  JournalSnapshot() = default;
  JournalSnapshot(const JournalSnapshot&) = delete;
  JournalSnapshot& operator=(const JournalSnapshot&) = delete;
  ~JournalSnapshot();
};
bool OpenJournalSnapshot(JournalSnapshot& snapshot, const std::string& path);

using JournalVisit = std::function<void(size_t number, const JournalLine& line, bool torn)>;

// Hands each line of the snapshot to `visit`, numbered on from
// `numberBefore` (the lines of earlier pieces), a chunk of the file at a
// time: memory does not grow with the journal. `torn` marks a last line
// without its line end (a write cut short).
JournalRead ReadJournalSnapshot(JournalSnapshot& snapshot, const JournalVisit& visit, size_t numberBefore = 0);

// Both: the journal as it stands now. Never creates the file.
JournalRead ReadJournal(const std::string& path, const JournalVisit& visit);

// The lines of the open journal `fd` from byte `from` (a line's start) to
// `to` (-1: the end), each with the offset just past its line end, read a
// chunk at a time. 0, or the errno of a failed read.
int ScanJournalBytes(int fd, off_t from, off_t to,
                     const std::function<void(std::string_view line, bool torn, off_t end)>& visit);

// Reads the journal's snapshot from its end, newest line first, until
// `visit` returns false; a block at a time, so a page of the newest lines
// costs the same however long the journal is. A journal that is no regular
// file is not read. Never creates the file.
JournalRead ReadJournalBackwards(const std::string& path, const std::function<bool(const JournalLine& line)>& visit);

// Printable ASCII as it is, every other byte and the backslash as \xNN.
std::string EscapeJournalText(std::string_view text);
// The bytes an escaped text stands for; an escape that is not \xNN stays as written.
std::string UnescapeJournalText(std::string_view text);
