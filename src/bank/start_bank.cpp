// Placeholder until this module lands.
#include "bank/start_bank.h"

#include "core/door_end.h"

void StartBank(DoorContext& door) { DoorEnd(door, "Y"); }
