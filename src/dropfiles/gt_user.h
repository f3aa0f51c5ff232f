// GTUSER.BBS, one line of blank-separated words, read only (kind 9).
#pragma once

struct DoorContext;

// Reads the GTUSER.BBS named by door.dropFilePath; comPort and nodeNumber
// come from the configuration beforehand. A missing file, an empty one or
// a line of fewer than nine blanks ends the door through LogError.
void ReadGtUser(DoorContext& door);
