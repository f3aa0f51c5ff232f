/*
 * Turns minute-of-day readings into minutes spent in the door, used since logon and remaining,
 * each clamped to int16_t.
 */
#include "door/time_accounting.h"

#include <algorithm>
#include <limits>

#include "door/time_accounts.h"

namespace {

constexpr int kMinutesOfDay = 1440;

int16_t ToMinutesField(int32_t value) {
  return static_cast<int16_t>(std::clamp<int32_t>(value, std::numeric_limits<int16_t>::min(),
                                                  std::numeric_limits<int16_t>::max()));
}

}  // namespace

MinutesNow CountMinutesNow(const TimeAccounts& time, int32_t minuteOfDay) {
  int32_t now = minuteOfDay;
  // A clock behind the door's start means midnight has passed: start 1430 and now 10 count as
  // 1450, 20 minutes in the door. If only the logon was before midnight, `used` gets the extra day
  // instead.
  if (now < time.doorStartMinute) now += kMinutesOfDay;
  int32_t inDoor = now - time.doorStartMinute;
  int32_t used = now - time.logonMinute;
  if (used < 0) used += kMinutesOfDay;
  int32_t remaining = int32_t{time.minutesLeft} - time.sysopTimeAdjust - inDoor - time.timeAdjust;
  return {.minutesInDoor = ToMinutesField(inDoor),
          .minutesUsed = ToMinutesField(used),
          .minutesRemaining = ToMinutesField(std::max<int32_t>(remaining, 0))};
}
