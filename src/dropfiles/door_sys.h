// DOOR.SYS, the 52-line drop file many BBS packages write (drop-file kind 3).
#pragma once

struct DoorContext;
struct TimeAccounts;

// Reads the DOOR.SYS named by door.dropFilePath into the record (also used
// for the DOOR.SYS beside USERINFO.DAT); a missing file or an unusable
// line 1 ends the door through LogError.
void ReadDoorSys(DoorContext& door);
// Writes door.dropFilePath back with the remaining minutes and settings, in
// the short 32- or 33-line form when the file came that way.
void WriteDoorSys(DoorContext& door);
// Line 42's minutes as they go back: as read, less what the door moved
// (timeAdjust, as line 19) when timeCreditsCarryMinutes is set.
int TimeCreditsNow(const TimeAccounts& time);
