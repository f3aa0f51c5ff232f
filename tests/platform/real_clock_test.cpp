#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include "platform/clock.h"
#include "platform/signals.h"

namespace {

// The door asks for the deadline it needs (a modem line's one-second look
// included), so the real wait sleeps all the way to it, and a descriptor
// that becomes readable ends it at once.
TEST(RealClock, AWaitSleepsToItsDeadlineUnlessADescriptorWakesIt) {
  Clock& clock = RealClock();
  int64_t start = clock.MonotonicMs();
  clock.WaitForEvent({}, start + 1300, true);
  EXPECT_GE(clock.MonotonicMs() - start, 1300);

  int wake[2];
  ASSERT_EQ(pipe(wake), 0);
  ASSERT_EQ(write(wake[1], "x", 1), 1);
  start = clock.MonotonicMs();
  clock.WaitForEvent({wake[0]}, start + 60'000, true);
  EXPECT_LT(clock.MonotonicMs() - start, 1000);
  close(wake[0]);
  close(wake[1]);
}

// A SIGTERM that lands between the door's last look at its line and the
// wait must still end that wait at once (the line then reports the hang-up);
// later waits sleep again instead of spinning on the same signal.
TEST(RealClock, AHangUpSignalledJustBeforeAWaitEndsItAtOnceAndOnlyOnce) {
  InstallDoorSignals();
  NoteRealLineOpened();
  Clock& clock = RealClock();
  ASSERT_EQ(raise(SIGTERM), 0);
  int64_t start = clock.MonotonicMs();
  EXPECT_EQ(clock.WaitForEvent({}, start + 60'000, true), WaitEnd::eventOrDeadline);
  EXPECT_LT(clock.MonotonicMs() - start, 500);
  start = clock.MonotonicMs();
  clock.WaitForEvent({}, start + 300, true);
  EXPECT_GE(clock.MonotonicMs() - start, 300);
  ForgetHangUpSignal();
}

}  // namespace
