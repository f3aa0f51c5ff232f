#include "books/hand_over.h"

#include <unistd.h>

#include <cerrno>

#include "door/door_context.h"
#include "door/door_exit.h"
#include "door/system_services.h"

namespace {

// Unique across nodes and calls: the process, its clock, and the count.
std::string NewHandOverId(DoorContext& door) {
  return std::to_string(::getpid()) + "." + std::to_string(NowMs(door)) + "." + std::to_string(++door.handOversBegun);
}

// The BBS still reads the old drop file: the books say so before the
// temporaries go, or a kill in between would look like a finished rename.
void UndoBeforeRename(HandOver& handOver, const JournalEntry& intent, size_t firstLeft) {
  JournalEntry undone = intent;
  undone.event = journal_event::kHandOverUndone;
  undone.detail.clear();
  AddDetail(undone.detail, "handover", handOver.id);
  // Without that line the temporaries stay for the next start to undo.
  if (AppendJournal(JournalPath(), undone, true) != 0) return;
  for (size_t i = firstLeft; i < handOver.staged.size(); ++i) DiscardStagedFile(handOver.staged[i]);
}

}  // namespace

int BeginHandOver(DoorContext& door, HandOver& handOver, JournalEntry intent, const std::string& beforeDetail,
                  int16_t timeAdjustAfter) {
  handOver.id = NewHandOverId(door);
  handOver.timeAdjustBefore = door.timeAdjust;
  door.timeAdjust = timeAdjustAfter;
  try {
    handOver.staged = StageDropFile(door);
  } catch (...) {
    door.timeAdjust = handOver.timeAdjustBefore;
    throw;
  }
  std::string change = intent.event;
  intent.event = journal_event::kHandOver;
  // The change's own words (the minute bank's, for one) come first, as in its closing line.
  AddDetail(intent.detail, "id", handOver.id);
  AddDetail(intent.detail, "change", change);
  intent.detail += " " + beforeDetail;
  AddDetail(intent.detail, "time-adjust-before", std::to_string(handOver.timeAdjustBefore));
  for (const StagedFile& file : handOver.staged) AddDetail(intent.detail, "temp", file.temp);
  if (int error = AppendJournal(JournalPath(), intent, true)) {
    for (StagedFile& file : handOver.staged) DiscardStagedFile(file);
    door.timeAdjust = handOver.timeAdjustBefore;
    return error;
  }
  for (size_t i = 0; i < handOver.staged.size(); ++i) {
    if (CommitStagedFile(handOver.staged[i])) continue;
    int error = errno;
    handOver.failedPath = handOver.staged[i].target;
    UndoBeforeRename(handOver, intent, i);
    door.timeAdjust = handOver.timeAdjustBefore;
    return error;
  }
  handOver.begun = true;
  door.minutesMoved = true;
  return 0;
}

JournalEntry ClosingLine(const HandOver& handOver, JournalEntry done) {
  AddDetail(done.detail, "handover", handOver.id);
  return done;
}

void EndHandOver(HandOver& handOver) {
  for (StagedFile& file : handOver.staged) ReleaseStagedFile(file);
}
