/*
 * Turns a local clock reading into epoch seconds through mktime, then reads the UTC offset in
 * force at that moment.
 */
#include "platform/utc_offset.h"

#include <time.h>

int64_t EpochSecondsOfLocal(const ClockReading& reading) {
  tm local{};
  // tm counts years from 1900 and months from 0: March 2024 becomes 124 and 2.
  local.tm_year = reading.year - 1900;
  local.tm_mon = reading.month - 1;
  local.tm_mday = reading.day;
  local.tm_hour = reading.hour;
  local.tm_min = reading.minute;
  local.tm_sec = reading.second;
  local.tm_isdst = -1;  // let the zone rules decide whether summer time applies
  return static_cast<int64_t>(mktime(&local));
}

long UtcOffsetSecondsAt(const ClockReading& reading) {
  time_t moment = static_cast<time_t>(EpochSecondsOfLocal(reading));
  if (moment == static_cast<time_t>(-1)) return 0;
  tm again{};
  if (localtime_r(&moment, &again) == nullptr) return 0;
  return again.tm_gmtoff;
}
