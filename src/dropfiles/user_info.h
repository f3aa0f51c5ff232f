// USERINFO.DAT, a 19-line drop file that comes with a DOOR.SYS beside it
// (kind 8); it is the only source of the caller's level as text.
#pragma once

struct DoorContext;

// Reads the USERINFO.DAT named by door.dropFilePath over what the DOOR.SYS
// beside it gave; a missing file ends the door through LogError.
void ReadUserInfo(DoorContext& door);
// Writes USERINFO.DAT back alone with the remaining minutes.
void WriteUserInfo(DoorContext& door);
