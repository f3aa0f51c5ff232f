// The local time zone's distance from UTC at a given local time.
#pragma once

#include "platform/clock.h"

// Seconds east of UTC that local time `reading` is in (summer time
// included); 0 when the system cannot tell.
long UtcOffsetSecondsAt(const ClockReading& reading);
