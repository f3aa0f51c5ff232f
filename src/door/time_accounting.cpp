/*
 * Works out the minutes in the door, since logon and remaining from one clock reading, in 32 bits,
 * and clamps them into 16-bit fields.
 */
#include "door/time_accounting.h"

#include <algorithm>
#include <limits>

#include "door/door_context.h"
#include "door/system_services.h"

namespace {

constexpr int kMinutesOfDay = 1440;

int16_t ToMinutesField(int32_t value) {
  return static_cast<int16_t>(std::clamp<int32_t>(value, std::numeric_limits<int16_t>::min(),
                                                  std::numeric_limits<int16_t>::max()));
}

}  // namespace

MinutesNow CountMinutesNow(DoorContext& door) {
  int32_t now = ClockMinuteOfDay(door);
  // After midnight the clock is behind the start: 1430 and 10 become 1430 and 1450, 20 minutes.
  // The logon may precede midnight too, hence the second wrap.
  if (now < door.doorStartMinute) now += kMinutesOfDay;
  int32_t inDoor = now - door.doorStartMinute;
  int32_t used = now - door.logonMinute;
  if (used < 0) used += kMinutesOfDay;
  int32_t remaining = int32_t{door.minutesLeft} - door.sysopTimeAdjust - inDoor - door.timeAdjust;
  return {.minutesInDoor = ToMinutesField(inDoor),
          .minutesUsed = ToMinutesField(used),
          .minutesRemaining = ToMinutesField(std::max<int32_t>(remaining, 0))};
}
