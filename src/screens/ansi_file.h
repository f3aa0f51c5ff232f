// Prepared ANSI screens sent byte for byte to both screens.
#pragma once

#include <cstdint>
#include <string>

struct DoorContext;

// noAbort 0: the caller's Q, X or blank and any local key stop the display.
void ShowAnsiFile(DoorContext& door, const std::string& name, int16_t noAbort);
