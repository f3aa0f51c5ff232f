// The sysop's function keys, chat and shell.
#pragma once

#include <string>

struct DoorContext;

// True for a key of the sysop table outside a chat (an extended key such as
// F8 or an arrow): in a local door's one-key waits it is not a choice.
bool IsSysopKey(const std::string& key);
// Acts on one local key while the door waits for the caller.
void SysopKeys(DoorContext& door, const std::string& key);
void SysopShell(DoorContext& door);
void SysopChat(DoorContext& door);
