// CALLINFO.BBS, a 36-line drop file with a one-digit rate code (kind 4).
#pragma once

struct DoorContext;

// Reads the CALLINFO.BBS named by door.dropFilePath; a missing file or a
// port line shorter than 3 characters ends the door through LogError.
void ReadCallInfo(DoorContext& door);
// Writes all 36 lines back with the remaining and used minutes.
void WriteCallInfo(DoorContext& door);
