// TRIBBS.SYS, an 18-line drop file with the BBS and sysop names (kind 10).
#pragma once

struct DoorContext;

// Reads the TRIBBS.SYS named by door.dropFilePath, lines untrimmed; its
// sysop name replaces the configuration's. A missing file ends the door
// through LogError.
void ReadTriBbs(DoorContext& door);
// Writes the file back with the remaining minutes and the ANSI result.
void WriteTriBbs(DoorContext& door);
