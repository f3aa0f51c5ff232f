// Settling the hand-overs (books/hand_over.h) a killed door left open. Run at
// every start of the door, before anything else, and by the admin tool's
// check --repair: under exclusive locks of the whole of safe.dat and
// user.dat, so no hand-over is under way, the journal is read again and
// every intent without its closing line whose door is gone (no live process
// holds its temporary) is settled by what the BBS reads:
//   - its last temporary still there: the rename never happened, the BBS
//     reads the old drop file. An undone line is journalled, then the
//     temporaries go; the record was never written (that comes after the
//     rename).
//   - gone: the BBS reads the change. The record is brought to it (the
//     change is added to the record as it stands, unless the record already
//     holds it), then the change's own line is journalled.
// Temporaries of intents undone before are removed. Settling twice does
// nothing more: every step before the closing line can be done again.
#pragma once

#include <set>
#include <string>
#include <vector>

struct BankPaths {
  std::string accounts;  // user.dat
  std::string safe;      // safe.dat
  std::string journal;
};

struct Recovery {
  int error = 0;                     // errno of a failure, on `path`
  std::string path;
  std::vector<std::string> notes;    // one line per intent settled or left open
  std::set<std::string> keep;        // temporaries of intents left open
};

// `node` and `time` stamp the lines recovery writes ("admin" from the tool).
Recovery RecoverHandOvers(const BankPaths& paths, const std::string& node, const std::string& time);

// Only looks: one line per intent left open, without settling anything.
Recovery OpenHandOvers(const BankPaths& paths);
