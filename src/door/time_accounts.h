// The caller's time: what the drop file gave, what the bank and the sysop
// moved, and the accounting of the moment (door/time_accounting.h). Start-up
// and the readers fill the start; the bank's hand-overs move timeAdjust, the
// sysop's keys and chat sysopTimeAdjust, the input loops the activity.
#pragma once

#include <cstdint>
#include <string>

struct TimeAccounts {
  std::string logonTime;        // "hh:mm"
  int16_t logonMinute = 0;
  int16_t doorStartMinute = 0;
  int32_t lastActivitySeconds = 0;
  int16_t minutesLeft = 0;
  int16_t timeAdjust = 0;
  int16_t sysopTimeAdjust = 0;
  int16_t minutesInDoor = 0;
  int16_t minutesUsed = 0;
  int16_t minutesRemaining = 0;
  int16_t keyboardTimeout = 0;
  // DOOR.SYS line 42, "time credits": the caller's minute bank on the BBS
  // as an absolute number, which a BBS may take back after the door.
  int16_t timeCredits = 0;                // as read
  bool timeCreditsCarryMinutes = false;   // the minutes the door moved (timeAdjust) leave it too
  bool timeCreditsLeftOut = false;        // line 42 goes back empty: the BBS keeps its own number
  // Under a BBS that takes line 42 back as absolute (Synchronet): a call that
  // moved nothing there gives it back empty, so a copy of another node's
  // older number never lands.
  bool timeCreditsBackOnlyMoved = false;
  // This copy of line 42 is older than the move that node made since the
  // caller logged on: nothing moves through it ("" when it is not).
  std::string timeCreditsOlderThanNode;
  bool minutesMoved = false;          // the bank or the sysop moved minutes in this call
  int handOversBegun = 0;             // counts the bank's hand-overs of minutes in this call, to name them
};
