// Rebuilding the balances of every account from the journal, and comparing
// them with "user.dat".
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "admin/admin_run.h"
#include "books/account_file.h"
#include "books/journal.h"

// An account as the journal leaves it.
struct ReplayedAccount {
  bool seen = false;
  std::string name;        // as the journal names it
  float savings = 0;
  float loan = 0;
  size_t lastLine = 0;
  std::string openedDate;  // mm-dd-yyyy of its first line
};

struct Replay {
  std::vector<ReplayedAccount> accounts;  // by record number; index 0 unused
  size_t lines = 0;
  std::vector<std::string> warnings;      // lines that were not used, and why
  std::vector<std::string> gaps;          // lines that do not follow from the one before
  size_t entries = 0;                     // journal lines of known events
  std::map<std::string, int> recordOfName;  // the record each name was last journalled under
  // Hand-overs whose intent is read and whose closing line is not, by id.
  // A door killed between its write of the record and its closing line
  // leaves the change in user.dat: another node's lines before recovery
  // closes it show the change already, and the closing line then adds
  // nothing to them.
  struct OpenChange {
    int record = 0;
    size_t line = 0;
    float savings = 0;  // what the change adds
    float loan = 0;
  };
  std::map<std::string, OpenChange> openChanges;
};

// Takes one journal line into the replay.
void ReplayLine(Replay& replay, size_t number, const JournalLine& line, bool torn);

// Every account whose record disagrees with the journal, one line each.
std::vector<std::string> Disagreements(const Replay& replay, const std::vector<AccountRecord>& records);

// The records with the journal's balances; accounts the journal has beyond
// the file's end are appended when they follow on. Notes what it did.
std::vector<AccountRecord> ReplayedRecords(const Replay& replay, std::vector<AccountRecord> records,
                                           std::vector<std::string>& notes);

// The journal in pieces (a rotated one: the oldest first), read as one:
// lines numbered on across them. Opened under user.dat's lock, so that all
// of them and user.dat are seen at one moment, and read after it is let
// go: a piece is read a chunk at a time, up to where it stood then.
struct JournalPieces {
  std::vector<std::string> paths;
  std::vector<std::unique_ptr<JournalSnapshot>> opened;
  std::string failedPath;  // the first piece that could not be opened
  JournalRead failed;
};
void OpenJournalPieces(JournalPieces& pieces);
// ok and exists when every piece was read; else the first failure, on failedPath.
JournalRead ReadJournalPieces(JournalPieces& pieces, const JournalVisit& visit);

// replay JOURNAL... [--write]
int ReplayCommand(AdminRun& run, const std::vector<std::string>& args);

extern const char* const kReplayHelp;
