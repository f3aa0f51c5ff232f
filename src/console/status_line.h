// Rows 24 and 25 of the local screen, and the time accounting.
#pragma once

struct DoorContext;

// minutesInDoor, minutesUsed and minutesRemaining from the clock; run it
// wherever they are written or decided on, whatever the local display.
void RunTimeAccounting(DoorContext& door);
// Time accounting, then the status rows when local echo is on.
void DrawStatusLine(DoorContext& door);
// The HOME key: status line and sysop key help take turns.
void ToggleKeyHelp(DoorContext& door);
