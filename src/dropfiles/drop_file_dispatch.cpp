// Placeholder until this module lands.
#include "dropfiles/drop_file_dispatch.h"

void ReadDropFile(DoorContext&) {}
void WriteDropFile(DoorContext&) {}
void RequireDropFile(DoorContext&, const std::string&, int16_t) {}
