// Placeholder until this module lands.
#include "dropfiles/users_sys.h"

void ReadUsersSys(DoorContext&) {}
void WriteUsersSys(DoorContext&) {}
