// Placeholder until this module lands.
#include "console/status_line.h"

void RunTimeAccounting(DoorContext&) {}
void DrawStatusLine(DoorContext&) {}
void ToggleKeyHelp(DoorContext&) {}
