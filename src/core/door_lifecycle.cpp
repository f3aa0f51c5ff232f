// Placeholder until this module lands.
#include "core/ansi_file.h"
#include "core/carrier_loss.h"
#include "core/door_context.h"
#include "core/door_end.h"
#include "core/door_exit.h"
#include "core/door_start.h"
#include "core/error_log.h"
#include "core/prompts.h"

// Ignores both numbers and ends with exit code 0; EndProgram throws, so control does not return to
// the caller.
void LogError(DoorContext& door, int, int) { EndProgram(door, 0); }
std::string ErrorText(int) { return "Undefined error"; }
// Passes on the location last noted in errorLocation.
void RuntimeError(DoorContext& door, int n) { LogError(door, n, door.errorLocation); }
void DoorEnd(DoorContext& door, const std::string&) { EndProgram(door, 0); }
void CarrierLost(DoorContext& door) { EndProgram(door, 0); }
void DoorStart(DoorContext&) {}
void DetectTerminal(DoorContext&) {}
std::string CleanCommandLine(const std::string& raw) { return raw; }
void PressEnter(DoorContext&) {}
void PollInput(DoorContext&) {}
// Returns an empty key at once instead of waiting, so a loop around it would spin.
std::string WaitKey(DoorContext&) { return ""; }
void ShowAnsiFile(DoorContext&, const std::string&, int16_t) {}
