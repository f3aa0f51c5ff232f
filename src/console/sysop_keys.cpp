// Placeholder until this module lands.
#include "console/sysop_keys.h"

void SysopKeys(DoorContext&, const std::string&) {}
void SysopShell(DoorContext&) {}
void SysopChat(DoorContext&) {}
