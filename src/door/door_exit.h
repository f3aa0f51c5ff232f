// How a call ends. The routine that notices the end (the caller's quit, a
// time limit, the sysop's F8, a lost carrier, a logged error, a start-up
// path that cannot go on, a hang-up signal) records why in door.callEnd and
// throws DoorEnded; nothing is shown or written on the way. The top of the
// door run (RunDoorCall, call/door_end.h) catches it and carries the end out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "door/call_end.h"
#include "platform/dos_files.h"

struct CallEndState;
struct DoorContext;
struct LineState;

// The one "door ended" signal: nothing else unwinds across modules.
struct DoorEnded {
  int exitCode = 0;  // the exit status when no reason was recorded
};

// The call ends with the drop file written back, after the farewell when
// asked. `why` tells the system log what ended it.
[[noreturn]] void DoorEnd(CallEndState& end, Farewell farewell, const std::string& why = "the door ended");
// The caller's line dropped: the carrier-lost screen, then DoorEnd without farewell.
[[noreturn]] void CarrierLost(CallEndState& end);
// A path that showed its own message stops the program with this status;
// the drop file is not written back.
[[noreturn]] void EndProgram(CallEndState& end, int exitCode);
// A hang-up signal in a door that never had a caller line: it stops with
// status 0 and nothing more.
[[noreturn]] void EndOnHangUpSignal(CallEndState& end);

// Arms or disarms the carrier-loss event; disarming drops a pending one.
void ArmCarrierEvent(LineState& line, bool armed);
// Runs CarrierLost when a loss is pending and the event is armed.
void DeliverCarrierEvent(LineState& line, CallEndState& end);

// Minutes changed hands (a committed transaction, the safe's payout, the
// sysop's time change): the drop file is brought up to date at once, so a
// door killed later still hands them to the BBS.
void DropFileInStep(DoorContext& door);

// The drop file as the minutes stand now, made ready beside it but not put
// in place: the first step of a hand-over a kill cannot split (books/hand_over.h).
// Empty when nothing is written back, or when a writer wrote in place.
std::vector<StagedFile> StageDropFile(DoorContext& door);
