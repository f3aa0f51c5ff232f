// The caller's minutes as the clock stands: the door's time accounting,
// computed from the logon, the door's start and the minutes moved.
#pragma once

#include <cstdint>

struct TimeAccounts;

struct MinutesNow {
  int16_t minutesInDoor = 0;
  int16_t minutesUsed = 0;      // since the caller's logon
  int16_t minutesRemaining = 0; // never below 0
};

// What the accounting gives at `minuteOfDay` (hours x 60 + minutes of the
// clock); changes nothing.
MinutesNow CountMinutesNow(const TimeAccounts& time, int32_t minuteOfDay);
