// The BBS user file: fixed 400-byte records, record n at (n - 1) x 400,
// addressed by door.userRecordNumber.
#pragma once

#include <string>

#include "dropfiles/fixed_record.h"

struct CallIdentity;
struct DoorContext;
struct DropFileFields;

constexpr size_t kUserRecordLength = 400;

// Reads the caller's record of door.pcbUsersPath into door.held.userRecord.
// A record beyond the end of the file reads as blank texts and zero numbers.
// A record number below 1 or a failing read goes to LogError with `locationCode`.
void ReadUserRecord(DoorContext& door, int locationCode);
// Every user-file field a PCBOARD.SYS door takes (drop-file kind 1).
void TakeUserFields(DoorContext& door);
// The last call, the last file scan and the expiration dates only.
void TakeUserDates(DropFileFields& dropFile, CallIdentity& call);
// Puts the caller's fields into the record read at start-up and rewrites
// it in place; no other record changes. Failures: LogError `locationCode`.
void WriteUserRecord(DoorContext& door, int locationCode);

// yymmdd as "mm-dd-yy", and back; a text not in the shape of a date gives nothing.
std::string DateFromYymmdd(const std::string& yymmdd);
std::string YymmddFromDate(const std::string& date);
