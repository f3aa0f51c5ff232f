// The only regular way out of the door.
#pragma once

#include <string>

struct DoorContext;

// "Y": farewell texts; every mode writes the drop file back. Never returns.
[[noreturn]] void DoorEnd(DoorContext& door, const std::string& mode);
