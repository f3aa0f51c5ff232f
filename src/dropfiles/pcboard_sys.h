// PCBOARD.SYS with PCBOARD.DAT and the BBS user file (drop-file kind 1).
#pragma once

struct DoorContext;

void ReadPcboardSys(DoorContext& door);
void WritePcboardSys(DoorContext& door);
