// Placeholder until this module lands.
#include "console/coloured_output.h"

void ShowText(DoorContext&, const std::string&, const TextStyle&) {}
AnsiColourParts AnsiColourCodes(const DoorContext&, int16_t, int16_t) { return {}; }
void NewLines(DoorContext&, int16_t) {}
void ClearScreen(DoorContext&, int16_t) {}
void LocalConsoleWrite(DoorContext&, const std::string&) {}
