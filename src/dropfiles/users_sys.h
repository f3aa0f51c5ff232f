// USERS.SYS with PCBOARD.SYS, PCBOARD.DAT and the BBS user file (kind 2).
#pragma once

#include <cstdint>
#include <string>

struct DoorContext;

// Reads the PCBOARD.SYS beside USERS.SYS, PCBOARD.DAT, the caller's dates
// from the user file and USERS.SYS itself (258 bytes, or 285 with the alias).
void ReadUsersSys(DoorContext& door);
// Rewrites the user record, the PCBOARD.SYS record and the USERS.SYS record in place.
void WriteUsersSys(DoorContext& door);

// The BBS's day number of a yymmdd date in the 1900s (no leap-day correction), low 16 bits.
int16_t DayNumberOfYymmdd(const std::string& yymmdd);
