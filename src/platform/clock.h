// Time source of the door: the local wall clock, the PC's 18.2 Hz tick
// counter (derived from a monotonic clock) and the one blocking wait.
#pragma once

#include <cstdint>
#include <vector>

struct ClockReading {
  int year = 1980, month = 1, day = 1;
  int hour = 0, minute = 0, second = 0;
  int millisecond = 0;  // into the current second, so waits can end on a second mark
};

// How a wait ended. A hang-up signal in a process that never had a real
// caller line is reported here: no line will ever notice it, so the layer
// above must end the door on it.
enum class WaitEnd { eventOrDeadline, hangUpWithoutLine };

class Clock {
 public:
  virtual ~Clock() = default;
  virtual ClockReading Now() = 0;          // local time
  virtual int64_t MonotonicMs() = 0;       // never goes back
  // Blocks until one of the descriptors is readable or hangs up, or until
  // the monotonic deadline has passed, however far off (whoever must look
  // at something sooner asks for a nearer deadline). Fakes advance their
  // time instead; forInput tells them the door waits for a key, not a delay.
  virtual WaitEnd WaitForEvent(const std::vector<int>& fds, int64_t deadlineMs, bool forInput) = 0;
};

// PC timer ticks since the monotonic epoch: 18.2 a second.
inline int64_t TicksFromMs(int64_t ms) { return ms * 182 / 10000; }
// First monotonic millisecond at which the tick counter reads `ticks`.
inline int64_t MsFromTicks(int64_t ticks) { return (ticks * 10000 + 181) / 182; }

// The real clock: local time from the system, poll(2) for waiting.
Clock& RealClock();
