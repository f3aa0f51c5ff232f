// Prepared ANSI screens sent byte for byte to both screens.
#pragma once

#include <cstdint>
#include <string>

struct DoorContext;

// Unless noAbort, the caller's Q, X or blank and any local key stop the display.
void ShowAnsiFile(DoorContext& door, const std::string& name, bool noAbort);
