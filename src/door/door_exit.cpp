/*
 * Ends a call by filling the shared end record and throwing, so no ending routine returns to its
 * caller. The carrier event reaches the same path through flags on the line, and the drop file is
 * refreshed or staged through the one writer pointer in the door record.
 */
#include "door/door_exit.h"

#include "door/door_context.h"

namespace {

[[noreturn]] void EndCall(CallEndState& end, CallEndReason reason, const std::string& why,
                         Farewell farewell = Farewell::none) {
  // Starting from a fresh record keeps an earlier end's error number or cause out of this one.
  end.callEnd = CallEnd{};
  end.callEnd.reason = reason;
  end.callEnd.farewell = farewell;
  end.callEnd.why = why;
  throw DoorEnded{};
}

}  // namespace

void DoorEnd(CallEndState& end, Farewell farewell, const std::string& why) {
  EndCall(end, CallEndReason::doorEnd, why, farewell);
}

void CarrierLost(CallEndState& end) { EndCall(end, CallEndReason::carrierLost, "the caller hung up"); }

void EndProgram(CallEndState& end, int exitCode) {
  end.callEnd = CallEnd{};
  throw DoorEnded{exitCode};
}

void EndOnHangUpSignal(CallEndState& end) { EndCall(end, CallEndReason::hangUpSignal, "a hang-up signal"); }

void ArmCarrierEvent(LineState& line, bool armed) {
  line.carrierEventArmed = armed;
  if (!armed) line.carrierEventPending = false;
}

void DeliverCarrierEvent(LineState& line, CallEndState& end) {
  if (!line.carrierEventPending) return;
  // Cleared even when the event is disarmed, so such a loss is dropped, not kept for later. The
  // flag below is set before the call because CarrierLost throws.
  line.carrierEventPending = false;
  if (!line.carrierEventArmed || line.inCarrierLost) return;
  line.inCarrierLost = true;
  CarrierLost(end);
}

void DropFileInStep(DoorContext& door) {
  door.minutesMoved = true;
  if (door.writeDropFileNow != nullptr) door.writeDropFileNow(door);
}

std::vector<StagedFile> StageDropFile(DoorContext& door) {
  std::vector<StagedFile> staged;
  if (door.writeDropFileNow == nullptr) return staged;
  // The writer finds this local list through the door record, so the pointer must be reset on both
  // ways out, before the list is gone.
  door.stagedDropFiles = &staged;
  try {
    door.writeDropFileNow(door);
  } catch (...) {
    door.stagedDropFiles = nullptr;
    for (StagedFile& file : staged) DiscardStagedFile(file);
    throw;
  }
  door.stagedDropFiles = nullptr;
  return staged;
}
