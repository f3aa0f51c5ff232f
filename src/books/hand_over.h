// A change of minutes handed to the BBS in an order a kill cannot split.
// Under the lock of the record it changes:
//   1. the drop file with the new minutes is made ready as a synced temporary
//      beside it, locked while this door lives (or, in a directory that
//      takes no new file, kept to be rewritten in place at step 3);
//   2. the intent line (event "hand-over") goes to the journal, synced: the
//      change, the balances before and after, the drop file, the digest of
//      what was staged for it and the temporary;
//   3. the temporaries are renamed over the drop file: from here on the BBS
//      reads the change;
//   4. the bank's record is written;
//   5. the change's own journal line, with handover=ID, closes the intent.
// A later start settles an intent left open (books/hand_over_recovery.h): its
// temporary still there means the BBS never saw the change (undone), the
// drop file holding what was staged means it did (completed).
// docs/ARCHITECTURE.md gives the argument.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "books/journal.h"
#include "platform/dos_files.h"

struct DoorContext;

// The intent's temp= of a drop file rewritten in place at step 3, as a
// directory that takes no new file needs.
constexpr const char* kInPlaceTemp = "-";

struct HandOver {
  std::string id;                   // names the intent in the lines that settle it
  int16_t timeAdjustBefore = 0;
  std::vector<StagedFile> staged;   // the drop file's temporaries
  bool begun = false;               // steps 1 to 3 are done: the change stands
  std::string failedPath;           // the file whose rename failed, when one did
};

// Steps 1 to 3 with door.timeAdjust becoming `timeAdjustAfter`. `intent` is
// the change's own line as it will be written (its balances after it);
// `before` words (savings-before=... ) are added to its detail. 0, or the
// errno that stopped it: then nothing has changed and door.timeAdjust is as
// it was.
int BeginHandOver(DoorContext& door, HandOver& handOver, JournalEntry intent, const std::string& beforeDetail,
                  int16_t timeAdjustAfter);

// Step 5's line: the change's line with the intent's name in its detail.
JournalEntry ClosingLine(const HandOver& handOver, JournalEntry done);

// Lets the temporaries' locks go once the hand-over is over.
void EndHandOver(HandOver& handOver);
