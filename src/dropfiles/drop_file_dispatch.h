// Recognises the drop file by its name and runs its reader and writer.
#pragma once

#include "door/drop_file_kind.h"

struct DoorContext;

void ReadDropFile(DoorContext& door);
void WriteDropFile(DoorContext& door);
// True when WriteDropFile has a file to write for this kind.
bool DropFileWrittenBack(DropFileKind kind);
