// Local clock readings as moments: their distance from UTC, and the epoch.
#pragma once

#include <cstdint>

#include "platform/clock.h"

// Seconds since the epoch of local time `reading` (summer time as the zone
// rules say); -1 when the system cannot tell.
int64_t EpochSecondsOfLocal(const ClockReading& reading);

// Seconds east of UTC that local time `reading` is in (summer time
// included); 0 when the system cannot tell.
long UtcOffsetSecondsAt(const ClockReading& reading);
