// Placeholder until this module lands.
#include "dropfiles/pcboard_sys.h"

void ReadPcboardSys(DoorContext&) {}
void WritePcboardSys(DoorContext&) {}
