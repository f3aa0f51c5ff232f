// PCBOARD.SYS with PCBOARD.DAT and the BBS user file (drop-file kind 1).
#pragma once

#include <cstddef>

#include "dropfiles/fixed_record.h"

struct CallIdentity;
struct DoorContext;

constexpr size_t kPcboardSysLength = 128;

// Reads PCBOARD.SYS, PCBOARD.DAT and the caller's user record. Ends the
// door silently when the connect rate is empty; failures go to LogError.
void ReadPcboardSys(DoorContext& door);
// Rewrites the caller's user record, then the PCBOARD.SYS record, in place.
void WritePcboardSys(DoorContext& door);

// Shared with USERS.SYS, which takes its call data from PCBOARD.SYS.
// Sets portBaud and callerBaud from the record; false when the connect rate is empty.
bool TakeRates(CallIdentity& call, const RecordBytes& record);
// The call fields both kinds read (flags, graphics, node, port, time, names).
void TakeCallFields(DoorContext& door, const RecordBytes& record);
// Puts the fields the door hands back into the record; the language only when asked.
void PutCallUpdate(const DoorContext& door, RecordBytes& record, bool withLanguage);
