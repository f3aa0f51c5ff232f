// Start-up from the command line, the configuration file and the drop file.
#pragma once

#include <string>

struct DoorContext;

void DoorStart(DoorContext& door);
void DetectTerminal(DoorContext& door);
// Opens the caller's port as start-up does (FOSSIL or direct); a FOSSIL line
// that does not answer ends the door with its message.
void OpenCallerPort(DoorContext& door);
// The next line of the configuration file left open by start-up, ended by
// CR LF, LF or a lone CR; a Ctrl-Z ends the text. False at the end.
bool ReadConfigurationLine(DoorContext& door, std::string& line);
// The command line as the door uses it: leading blanks off, cut at a CR,
// upper-cased.
std::string CleanCommandLine(const std::string& raw);
