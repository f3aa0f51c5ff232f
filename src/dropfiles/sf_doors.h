// SFDOORS.DAT, a drop file of up to 33 lines with TRUE/FALSE flags and the
// logon time in seconds (kind 7).
#pragma once

struct DoorContext;

// Reads the SFDOORS.DAT named by door.dropFilePath; a missing file ends the
// door through LogError.
void ReadSfDoors(DoorContext& door);
// Writes the file back with the remaining minutes; line 16 (minutes) loses
// what the bank took from the caller and gains what it gave.
void WriteSfDoors(DoorContext& door);
