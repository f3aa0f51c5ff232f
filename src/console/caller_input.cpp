// Placeholder until this module lands.
#include "console/caller_input.h"

void InputLine(DoorContext&, const InputOptions&) {}
void CheckTimeLimits(DoorContext&, int32_t&) {}
void KeyCode(DoorContext&, const std::string&) {}
