// The end of a call, carried out in one place.
#pragma once

#include <functional>
#include <optional>

struct DoorContext;

// Runs body (the bank, or a piece of the door) until the call ends, then
// carries the end out as door.callEnd says, in the order the door has
// always had: the carrier-lost screen, the farewell, the drop-file
// write-back, the exit status; or, for a logged error, the error screen and
// LINTEL.ERR. An end met on the way (a write-back that fails is a logged
// error) takes over. The exit status; nothing when body returned.
std::optional<int> RunDoorCall(DoorContext& door, const std::function<void(DoorContext&)>& body);
