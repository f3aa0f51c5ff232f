// Rows 24 and 25 of the local screen, and the time accounting.
#pragma once

#include <cstdint>

struct DoorContext;

// minutesInDoor, minutesUsed and minutesRemaining from the clock; run it
// wherever they are written or decided on, whatever the local display.
void RunTimeAccounting(DoorContext& door);
constexpr int32_t kSecondsPerDay = 86400;
// Seconds from `earlier` to `now`, across midnight too.
int32_t SecondsSince(int32_t now, int32_t earlier);
// True when the caller's time checks would end the door now (keyboard
// time-out or the day's time); shows nothing.
bool TimeLimitReached(DoorContext& door);
// Time accounting, then the status rows when local echo is on.
void DrawStatusLine(DoorContext& door);
// True when someone can see rows 24-25 now: the local display is on and a
// terminal or an attached monitor shows the screen.
bool StatusLineSeen(const DoorContext& door);
// The HOME key: status line and sysop key help take turns.
void ToggleKeyHelp(DoorContext& door);
