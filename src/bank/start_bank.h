// The program's entry into the minute bank.
#pragma once

struct DoorContext;

// Runs the bank for one caller; ends through DoorEnd (never returns).
[[noreturn]] void StartBank(DoorContext& door);
