#include <gtest/gtest.h>

#include <limits>

#include "platform/clock.h"

namespace {

// A dropped modem carrier shows on no descriptor, so even an endless wait
// must come back soon enough for a hang-up to end the door within a second.
TEST(RealClock, AnEndlessWaitComesBackWithinASecond) {
  Clock& clock = RealClock();
  int64_t start = clock.MonotonicMs();
  clock.WaitForEvent({}, std::numeric_limits<int64_t>::max(), true);
  int64_t waited = clock.MonotonicMs() - start;
  EXPECT_GE(waited, 900);
  EXPECT_LE(waited, 1500);
}

}  // namespace
