// The continue prompt and the one-key poll.
#pragma once

#include <string>

struct DoorContext;

void PressEnter(DoorContext& door);
// Never waits: leaves the key just received (or "") in door.inputText.
void PollInput(DoorContext& door);
// Repeats PollInput, blocking between passes, until a key came; upper-cased.
// Ends the door like a line input when the caller is silent too long or
// his time is up.
std::string WaitKey(DoorContext& door);
