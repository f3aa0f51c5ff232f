// What the door does when the caller's line drops.
#pragma once

struct DoorContext;

[[noreturn]] void CarrierLost(DoorContext& door);
