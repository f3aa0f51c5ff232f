// Placeholder until the real clock lands in this file.
#include "platform/caller_line.h"
#include "platform/clock.h"

std::unique_ptr<CallerLine> OpenRealCallerLine(const std::string&, int, bool) { return nullptr; }
Clock& RealClock() { static Clock* clock = nullptr; return *clock; }
