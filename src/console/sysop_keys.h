// The sysop's function keys, chat and shell.
#pragma once

#include <string>

struct DoorContext;

// Acts on one local key while the door waits in InputLine.
void SysopKeys(DoorContext& door, const std::string& key);
void SysopShell(DoorContext& door);
void SysopChat(DoorContext& door);
