// USERS.SYS with PCBOARD.SYS, PCBOARD.DAT and the BBS user file (kind 2).
#pragma once

struct DoorContext;

void ReadUsersSys(DoorContext& door);
void WriteUsersSys(DoorContext& door);
