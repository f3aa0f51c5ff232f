// Start-up from the command line, the configuration file and the drop file.
#pragma once

#include <string>

struct CallEndState;
struct DoorContext;

void DoorStart(DoorContext& door);
// The part of DoorStart that reads: the command line, the configuration
// file's first lines (left open after them) and the drop file. It ends the
// door as DoorStart does on what it cannot read.
void ReadCallSetUp(DoorContext& door);
// For a door that ended in ReadCallSetUp: whether it ended before it came
// to the drop file (on the command line or the configuration file).
bool EndedBeforeDropFile(const CallEndState& end);
void DetectTerminal(DoorContext& door);
// The command line as the door uses it: leading blanks off, cut at a CR,
// upper-cased.
std::string CleanCommandLine(const std::string& raw);
// The environment variables whose %NAME% configuration line 1 may hold.
inline constexpr const char* kDropFilePathVariables[] = {"PCBDRIVE", "PCBDIR", "PCBNODE", "WCNODEID", "SBBSNNUM"};
