#include "door/door_exit.h"

#include "door/door_context.h"

namespace {

[[noreturn]] void EndCall(DoorContext& door, CallEndReason reason, const std::string& why,
                         Farewell farewell = Farewell::none) {
  door.callEnd = CallEnd{};
  door.callEnd.reason = reason;
  door.callEnd.farewell = farewell;
  door.callEnd.why = why;
  throw DoorEnded{};
}

}  // namespace

void DoorEnd(DoorContext& door, Farewell farewell, const std::string& why) {
  EndCall(door, CallEndReason::doorEnd, why, farewell);
}

void CarrierLost(DoorContext& door) { EndCall(door, CallEndReason::carrierLost, "the caller hung up"); }

void EndProgram(DoorContext& door, int exitCode) {
  door.callEnd = CallEnd{};
  throw DoorEnded{exitCode};
}

void EndOnHangUpSignal(DoorContext& door) { EndCall(door, CallEndReason::hangUpSignal, "a hang-up signal"); }

void ArmCarrierEvent(DoorContext& door, bool armed) {
  door.carrierEventArmed = armed;
  if (!armed) door.carrierEventPending = false;
}

void DeliverCarrierEvent(DoorContext& door) {
  if (!door.carrierEventPending) return;
  door.carrierEventPending = false;
  if (!door.carrierEventArmed || door.inCarrierLost) return;
  door.inCarrierLost = true;
  CarrierLost(door);
}

void DropFileInStep(DoorContext& door) {
  door.minutesMoved = true;
  if (door.writeDropFileNow != nullptr) door.writeDropFileNow(door);
}

std::vector<StagedFile> StageDropFile(DoorContext& door) {
  std::vector<StagedFile> staged;
  if (door.writeDropFileNow == nullptr) return staged;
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
