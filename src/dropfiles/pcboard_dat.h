// PCBOARD.DAT, the BBS's configuration file: it names the BBS user file.
#pragma once

struct DoorContext;

// Finds PCBOARD.DAT (the PCBDAT variable, else beside the drop file), reads
// its first 119 lines and keeps line 29 in door.pcbUsersPath. A missing or
// short file goes to LogError with location 60.
void ReadPcboardDat(DoorContext& door);
