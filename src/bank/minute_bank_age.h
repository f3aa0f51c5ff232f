// Whether this node's copy of the caller's minute bank is older than a move
// another node made. A BBS that keeps a copy of the caller per node (as
// Synchronet does) writes DOOR.SYS line 42 from the copy this node read at
// logon, and takes the number back after the door as absolute: a move of
// another node since then is missing from it, and any number given back
// from it would undo that move.
#pragma once

#include <string>

#include "bank/bank_state.h"

struct CallIdentity;
struct ClockReading;
struct TimeAccounts;

// The node of the caller's last minute-bank move in the journal, when it
// was made on another node since the caller logged on here (DOOR.SYS line
// 44, taken as the last such minute by `now`) and left the minute bank at
// another number than `lineRead`; "" when this copy may be used. What the
// journal cannot say is taken as no.
std::string NodeOfNewerMinuteBankMove(const CallIdentity& call, const TimeAccounts& time, const ClockReading& now,
                                      const BankState& bank, int lineRead);
