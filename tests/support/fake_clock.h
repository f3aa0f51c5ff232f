// A time source for tests that runs a script of caller bytes, sysop keys and
// hang-ups instead of waiting.
//
// Script semantics:
// - Steps are delivered in order. A step's delay counts the door's waiting
//   time from the moment the step before it was delivered.
// - A delay (WaitForEvent with forInput false): time advances to the
//   deadline; steps whose delay elapses within it are delivered on the way,
//   and the wait ends early at a delivered step the door was waiting on (as
//   poll would). A step with delay 0 is never delivered during a delay: it
//   waits for the door to wait for input.
// - A wait for input (forInput true): the next step is delivered after its
//   remaining delay, unless the deadline comes first; then time advances to
//   the deadline and the remaining delay shrinks by what passed.
// - Waiting while something the door waits on is ready (unpumped caller
//   bytes, a dropped carrier, unpumped keys) returns at once.
// - Script exhausted and the door waits for input: a finite deadline is
//   reached by advancing time; an endless one hangs up a remote caller
//   (the memory line is waited on and still has its carrier), and otherwise
//   throws ScriptExhausted, so a test never hangs.
// - More than kWaitLimit waits since the last ResetWaitCount() throw
//   ScriptExhausted too (a door looping without end).
// Wall time moves with monotonic time, across midnight into the next day.
#pragma once

#include <cstdint>
#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

#include "line/memory_line.h"
#include "platform/clock.h"
#include "support/scripted_keyboard.h"

struct ScriptExhausted : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct ScriptStep {
  enum Kind { kCaller, kKey, kHangUp, kMonitorAttaches } kind = kCaller;
  std::string bytes;     // caller bytes or the PC key code
  int64_t delayMs = 0;   // still to wait before the step arrives
  bool delayed = false;  // the step asked for a delay (may arrive during a delay)
};

class FakeClock : public Clock {
 public:
  static constexpr int64_t kWaitLimit = 2'000'000;
  // Deadlines at or beyond this are endless waits.
  static constexpr int64_t kEndless = INT64_MAX / 4;

  FakeClock(MemoryLine& line, ScriptedKeyboard& keyboard);

  ClockReading Now() override;
  int64_t MonotonicMs() override { return monotonicMs_; }
  WaitEnd WaitForEvent(const std::vector<int>& fds, int64_t deadlineMs, bool forInput) override;

  // Sets the wall clock to a date and time; monotonic time is untouched.
  void SetWall(int year, int month, int day, int hour, int minute, int second);
  // Moves both clocks forward without delivering anything.
  void Advance(int64_t ms);
  void AddStep(ScriptStep step);
  void ResetWaitCount() { waits_ = 0; }
  size_t StepsLeft() const { return script_.size(); }
  int64_t WaitCount() const { return waits_; }

 private:
  bool Ready(const std::vector<int>& fds) const;
  void Deliver(const ScriptStep& step);
  void RunDelay(const std::vector<int>& fds, int64_t deadlineMs);
  void RunInputWait(const std::vector<int>& fds, int64_t deadlineMs);

  MemoryLine& line_;
  ScriptedKeyboard& keyboard_;
  std::deque<ScriptStep> script_;
  int64_t monotonicMs_ = 1'000'000;
  int64_t wallOffsetMs_ = 0;  // wall milliseconds since 1970-01-01 00:00 local = monotonic + offset
  int64_t waits_ = 0;
};
