// Settling the hand-overs (books/hand_over.h) a killed door left open. Run at
// every start of the door, before anything else, and by the admin tool's
// check --repair: under exclusive locks of the whole of safe.dat and
// user.dat, so no hand-over is under way, the journal is read again and
// every whole intent without its closing line whose door is gone is settled
// by what the BBS reads, as the drop file itself shows it:
//   - its temporary still there, the door's own, with what was staged: the
//     rename never happened. An undone line is journalled, then the
//     temporary goes; the record was never written (that comes after it).
//   - the drop file holds what was staged: the BBS reads the change. The
//     record is brought to it unless it holds it already, which the first
//     later line about the record tells (another node's intent names the
//     balances it saw), or the record itself when there is none; then the
//     change's own line is journalled.
//   - anything else (the temporary gone and the drop file rewritten, moved
//     or missing): the intent stays open and the note says why, unless the
//     record shows the change (it is written only after the rename).
// Nothing a line names is trusted: a temporary must be the door's own file
// beside the drop file it names, by the door's own pattern, no link, owned
// by the door's user; the drop file must have a drop file's name. A line
// that names anything else is reported as forged or damaged and nothing it
// names is opened, renamed or removed. A torn line is never acted on.
// Settling twice does nothing more: every step before the closing line can
// be done again.
#pragma once

#include <set>
#include <string>
#include <vector>

struct BankPaths {
  std::string accounts;  // user.dat
  std::string safe;      // safe.dat
  std::string journal;
  // The door's directory: a relative path in a journal line is taken from
  // here, never from the working directory of whoever settles.
  std::string directory = ".";
  // The door's user, whose files alone a hand-over may name; negative: the
  // user settling (the door itself).
  long doorUser = -1;
};

struct Recovery {
  int error = 0;                     // errno of a failure, on `path`
  std::string path;
  std::vector<std::string> notes;    // one line per intent settled or left open
  std::set<std::string> keep;        // temporaries of intents left open
  std::set<std::string> keepDigests; // what their drop files were staged with
  size_t leftOpen = 0;               // intents left open (forged ones too), or to look at
  std::string fullScanWhy;           // why the journal was read whole to find them; "" when its index served
};

// `node` and `time` stamp the lines recovery writes ("admin" from the tool).
Recovery RecoverHandOvers(const BankPaths& paths, const std::string& node, const std::string& time);

// Only looks: one line per intent left open, and per forged or damaged
// one, without settling anything.
Recovery OpenHandOvers(const BankPaths& paths);
