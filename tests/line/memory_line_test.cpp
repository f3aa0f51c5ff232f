// The in-memory caller line and the scripted harness built on it.
#include "line/memory_line.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>

#include "console/serial_port.h"
#include "door/door_exit.h"
#include "door/system_services.h"
#include "support/door_harness.h"

namespace {

// A deadline the clock never reaches, so a wait given it can end only through input, a hang-up or
// ScriptExhausted.
constexpr int64_t kEndless = std::numeric_limits<int64_t>::max();

// Takes the bytes out through the door's own serial calls until none wait, so a second call
// returns only what arrived since.
std::string Received(DoorContext& door) {
  std::string bytes;
  while (SerialCharsWaiting(door) == 1) bytes += static_cast<char>(SerialReadChar(door));
  return bytes;
}

TEST(MemoryLine, AnswersTheAnsiQueryEvenWhenSplitAcrossSends) {
  DoorHarness h;
  h.PrepareRemoteCaller();
  // Neither send holds the whole query, so the line has to remember the start of the sequence from
  // one send to the next.
  SerialSend(h.door, "\x1b[");
  SerialSend(h.door, "6n");
  EXPECT_EQ(Received(h.door), "\x1b[1;1R");

  DoorHarness silent;
  silent.callerAnswersAnsi = false;
  silent.PrepareRemoteCaller();
  SerialSend(silent.door, "\x1b[6n");
  EXPECT_EQ(Received(silent.door), "");
}

TEST(MemoryLine, KeepsTheReceiveBufferBounded) {
  MemoryLine memory;
  auto line = OpenMemoryLine(memory, 1, false);
  // Ten bytes more than fit: Pump moves up to the limit and leaves those ten with the caller, so
  // nothing is lost.
  memory.fromCaller.assign(kReceiveBufferLimit + 10, 'x');
  line->Pump();
  EXPECT_EQ(line->received.size(), kReceiveBufferLimit);
  EXPECT_EQ(memory.fromCaller.size(), 10u);
}

TEST(Script, AStepWithoutDelayWaitsForTheDoorToWaitForInput) {
  DoorHarness h;
  h.PrepareRemoteCaller();
  h.Caller("now");
  int64_t start = h.Clock().MonotonicMs();
  DelaySeconds(h.door, 2);
  EXPECT_EQ(Received(h.door), "");
  // Two seconds pass as 36 whole ticks of about 55 ms, and the undelayed step still has not
  // arrived, because a delay is no wait for input.
  EXPECT_EQ(TicksFromMs(h.Clock().MonotonicMs()) - TicksFromMs(start), 36);
  int64_t before = h.Clock().MonotonicMs();
  WaitForDoorEvent(h.door, kEndless);
  EXPECT_EQ(h.Clock().MonotonicMs(), before);
  EXPECT_EQ(Received(h.door), "now");
}

TEST(Script, DelayedStepsArriveDuringADelayAndStayQueued) {
  DoorHarness h;
  h.PrepareRemoteCaller();
  // Even added together the two delays make 800 ms, inside the one-second delay below. The step
  // without a delay stays back until the door waits for input.
  h.Caller("a", 500);
  h.Key("k", 300);
  h.Caller("b");
  int64_t start = h.Clock().MonotonicMs();
  DelaySeconds(h.door, 1);
  // The bound is under 1000 because delays are counted in ticks: 18 of them last about 989 ms.
  EXPECT_GE(h.Clock().MonotonicMs() - start, 980);
  EXPECT_EQ(Received(h.door), "a");
  EXPECT_EQ(TakeLocalKey(h.door), "k");
  WaitForDoorEvent(h.door, kEndless);
  EXPECT_EQ(Received(h.door), "b");
}

TEST(Script, ADeadlineBeforeTheStepShrinksItsDelay) {
  DoorHarness h;
  h.PrepareRemoteCaller();
  h.Caller("x", 3000);
  int64_t start = h.Clock().MonotonicMs();
  WaitForDoorEvent(h.door, start + 1000);
  EXPECT_EQ(h.Clock().MonotonicMs(), start + 1000);
  EXPECT_EQ(Received(h.door), "");
  // The first wait used up 1000 of the 3000 ms, so this one ends after 2000 more. A delay started
  // afresh would end at start + 4000.
  WaitForDoorEvent(h.door, start + 10000);
  EXPECT_EQ(h.Clock().MonotonicMs(), start + 3000);
  EXPECT_EQ(Received(h.door), "x");
}

TEST(Script, WhenItEndsTheDoorMeetsItsDeadlineOrAHangUp) {
  DoorHarness h;
  h.PrepareRemoteCaller();
  int64_t start = h.Clock().MonotonicMs();
  WaitForDoorEvent(h.door, start + 700);
  EXPECT_EQ(h.Clock().MonotonicMs(), start + 700);
  // With the script empty and no deadline to jump to, a remote caller's wait ends as a lost
  // carrier. The local sysop below has no carrier to lose, so the same wait throws.
  WaitForDoorEvent(h.door, kEndless);
  EXPECT_NE(SerialCarrierLost(h.door), 0);

  DoorHarness local;
  local.PrepareLocalSysop();
  local.Key("q");
  WaitForDoorEvent(local.door, kEndless);
  EXPECT_EQ(TakeLocalKey(local.door), "q");
  EXPECT_THROW(WaitForDoorEvent(local.door, kEndless), ScriptExhausted);
}

TEST(Script, ADoorThatNeverStopsWaitingIsCaught) {
  DoorHarness h;
  h.PrepareLocalSysop();
  EXPECT_THROW(h.Run([](DoorContext& door) {
                 // Each deadline is only 1 ms ahead and can be met, so an empty script alone would
                 // not end this loop. Run must let ScriptExhausted through to the test.
                 for (;;) WaitForDoorEvent(door, NowMs(door) + 1);
               }),
               ScriptExhausted);
}

TEST(Harness, WallTimeFollowsTheClockAcrossMidnight) {
  DoorHarness h;
  EXPECT_EQ(ClockDateText(h.door), "12-23-2026");
  EXPECT_EQ(ClockTimeText(h.door), "10:00:00");
  EXPECT_EQ(h.Clock().MonotonicMs(), 1'000'000);
  // Setting the wall time leaves the monotonic clock alone; only Advance moves both. From
  // 23:59:59.000, 1500 ms lead to 00:00:00.500 on the next day, and 1'000'000 becomes 1'001'500.
  h.SetClock(23, 59, 59);
  h.Advance(1500);
  EXPECT_EQ(ClockDateText(h.door), "12-24-2026");
  EXPECT_EQ(ClockTimeText(h.door), "00:00:00");
  EXPECT_EQ(h.Clock().Now().millisecond, 500);
  EXPECT_EQ(h.Clock().MonotonicMs(), 1'001'500);
}

TEST(Harness, RunsInItsOwnDirectoryAndReportsHowTheBodyEnded) {
  std::string outside = std::filesystem::current_path().string();
  std::string dir;
  {
    DoorHarness h;
    dir = h.dir;
    EXPECT_EQ(std::filesystem::current_path().string(), dir);
    h.WriteFile("A.TXT", "one\r\n");
    EXPECT_TRUE(h.FileExists("A.TXT"));
    EXPECT_EQ(h.ReadFile("A.TXT"), "one\r\n");
    EXPECT_EQ(h.ReadFile("NONE"), "");
    // Run gives -1 for a body that simply returns, and the exit code for one that ends by throwing
    // DoorEnded.
    EXPECT_EQ(h.Run([](DoorContext&) {}), -1);
    EXPECT_EQ(h.Run([](DoorContext&) { throw DoorEnded{3}; }), 3);
  }
  EXPECT_EQ(std::filesystem::current_path().string(), outside);
  EXPECT_FALSE(std::filesystem::exists(dir));
}

}  // namespace
