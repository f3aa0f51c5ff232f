// What the door shows when the caller's line drops.
#pragma once

struct DoorContext;

// The first step of a carrier loss's end: the local screen says so, when
// the sysop watches; the end goes on as DoorEnd without farewell.
void ShowCarrierLost(DoorContext& door);
