#include "books/hand_over.h"

#include <unistd.h>

#include <cerrno>

#include "door/door_context.h"
#include "door/door_exit.h"
#include "door/system_services.h"
#include "dropfiles/drop_file_dispatch.h"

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

// LOCAL, or a drop file that is never written back: the BBS reads no minutes.
bool DropFileHandedBack(const DoorContext& door) {
  return door.writeDropFileNow != nullptr && !door.commandLineLocal && DropFileWrittenBack(door.dropFileKind);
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
  // What recovery needs to tell, from the drop file itself, whether the
  // BBS reads the change; the id again last, so a torn line is never whole.
  for (const StagedFile& file : handOver.staged) {
    AddDetail(intent.detail, "drop", file.target);
    AddDetail(intent.detail, "staged", file.digest);
    AddDetail(intent.detail, "temp", file.temp.empty() ? kInPlaceTemp : file.temp);
  }
  if (handOver.staged.empty() && !DropFileHandedBack(door)) AddDetail(intent.detail, "drop", "none");
  AddDetail(intent.detail, "end", handOver.id);
  if (int error = AppendJournal(JournalPath(), intent, true)) {
    for (StagedFile& file : handOver.staged) DiscardStagedFile(file);
    door.timeAdjust = handOver.timeAdjustBefore;
    return error;
  }
  for (size_t i = 0; i < handOver.staged.size(); ++i) {
    if (CommitStagedFile(handOver.staged[i])) continue;
    int error = errno;
    handOver.failedPath = handOver.staged[i].target;
    // Rewritten in place part way, the drop file is neither: the intent
    // stays open for the sysop, and recovery will say it cannot tell.
    if (handOver.staged[i].temp.empty()) {
      door.timeAdjust = handOver.timeAdjustBefore;
      return error;
    }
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
