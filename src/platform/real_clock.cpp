#include <poll.h>
#include <time.h>

#include <algorithm>
#include <climits>
#include <cerrno>

#include "platform/clock.h"
#include "platform/signals.h"

namespace {

int64_t MonotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// Milliseconds until the deadline, rounded up so the wait never ends early.
int PollTimeout(int64_t deadlineMs) {
  int64_t nowNs = MonotonicNs();
  int64_t nowMs = nowNs / 1'000'000;
  if (deadlineMs <= nowMs) return 0;
  if (deadlineMs - nowMs >= INT_MAX) return INT_MAX;
  int64_t leftNs = deadlineMs * 1'000'000 - nowNs;
  return static_cast<int>((leftNs + 999'999) / 1'000'000);
}

class SystemClock : public Clock {
 public:
  ClockReading Now() override {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    ClockReading reading;
    reading.year = local.tm_year + 1900;
    reading.month = local.tm_mon + 1;
    reading.day = local.tm_mday;
    reading.hour = local.tm_hour;
    reading.minute = local.tm_min;
    reading.second = std::min(local.tm_sec, 59);  // a leap second reads as :59
    reading.millisecond = static_cast<int>(now.tv_nsec / 1'000'000);
    return reading;
  }

  int64_t MonotonicMs() override { return MonotonicNs() / 1'000'000; }

  WaitEnd WaitForEvent(const std::vector<int>& fds, int64_t deadlineMs, bool) override {
    if (HangUpSignalled()) {
      bool untaken = DrainSignalWake();
      if (!RealLineEverOpened()) return WaitEnd::hangUpWithoutLine;
      // The line reports the hang-up at its caller's next look; a signal
      // that came after that look and before this wait must not leave the
      // next look a whole deadline away.
      if (untaken) return WaitEnd::eventOrDeadline;
    }
    std::vector<pollfd> polled;
    for (int fd : fds) polled.push_back({fd, POLLIN, 0});
    if (SignalWakeFd() >= 0) polled.push_back({SignalWakeFd(), POLLIN, 0});
    // EINTR needs nothing more: every caller looks again and waits anew.
    poll(polled.data(), polled.size(), PollTimeout(deadlineMs));
    return HangUpWithoutLine() ? WaitEnd::hangUpWithoutLine : WaitEnd::eventOrDeadline;
  }

 private:
  // A signalled hang-up is the line's business once the door has had a
  // line (between a port reset's close and open, the open line reports it,
  // and the drop file is still written back); a door without one would
  // never notice it, so the wait reports it.
  static bool HangUpWithoutLine() {
    if (!HangUpSignalled()) return false;
    DrainSignalWake();
    return !RealLineEverOpened();
  }
};

}  // namespace

Clock& RealClock() {
  static SystemClock clock;
  return clock;
}
