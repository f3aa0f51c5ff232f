// Placeholder until this module lands.
#include "platform/process_setup.h"

void PrepareRealPlatform(DoorContext&, int, char**) {}
int RunDoor(DoorContext&) { return 0; }
