// DORINFOx.DEF, the 13-line drop file whose name carries the node (kind 6).
#pragma once

struct DoorContext;

// Reads the DORINFOx.DEF named by door.dropFilePath; the node comes from
// the character after "DORINFO". A missing file or a port line shorter than
// 3 characters ends the door through LogError.
void ReadDorInfo(DoorContext& door);
// Writes the file back with the level and remaining minutes as " 100".
void WriteDorInfo(DoorContext& door);
