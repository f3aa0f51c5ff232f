/*
 * Plays a script of caller and sysop events in simulated time, so tests never sleep. Monotonic
 * time is a plain counter, and wall time is that counter plus an offset which SetWall adjusts.
 * Each WaitForEvent returns at once if something is ready, or else moves the counter through
 * RunDelay or RunInputWait, which deliver steps into the line or the keyboard on the way.
 */
#include "support/fake_clock.h"

#include <algorithm>

namespace {

constexpr int64_t kDayMs = 86'400'000;

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
int64_t DaysFromCivil(int year, int month, int day) {
  // Years are counted from March, putting the leap day last, so January and February belong to the
  // year before. 2026-12-23 gives era 5, year 26, day 297, and so 20810 days.
  year -= month <= 2;
  int64_t era = (year >= 0 ? year : year - 399) / 400;
  int64_t yoe = year - era * 400;
  int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// The inverse of DaysFromCivil: 20810 gives day 9793 of era 5, then year 26, day 297, month index
// 9, which is 2026-12-23 again.
void CivilFromDays(int64_t days, int& year, int& month, int& day) {
  days += 719468;
  int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  int64_t doe = days - era * 146097;
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

bool Contains(const std::vector<int>& fds, int fd) { return std::find(fds.begin(), fds.end(), fd) != fds.end(); }

}  // namespace

FakeClock::FakeClock(MemoryLine& line, ScriptedKeyboard& keyboard) : line_(line), keyboard_(keyboard) {
  SetWall(2026, 12, 23, 10, 0, 0);
}

ClockReading FakeClock::Now() {
  int64_t wallMs = monotonicMs_ + wallOffsetMs_;
  // Rounds down for times before 1970 as well: -1 ms falls on day -1 at 23:59:59.999, where plain
  // division would give day 0.
  int64_t days = wallMs >= 0 ? wallMs / kDayMs : (wallMs - kDayMs + 1) / kDayMs;
  int64_t msOfDay = wallMs - days * kDayMs;
  ClockReading now;
  CivilFromDays(days, now.year, now.month, now.day);
  now.hour = static_cast<int>(msOfDay / 3'600'000);
  now.minute = static_cast<int>(msOfDay / 60'000 % 60);
  now.second = static_cast<int>(msOfDay / 1000 % 60);
  now.millisecond = static_cast<int>(msOfDay % 1000);
  return now;
}

void FakeClock::SetWall(int year, int month, int day, int hour, int minute, int second) {
  int64_t wallMs = DaysFromCivil(year, month, day) * kDayMs + (hour * 3600LL + minute * 60 + second) * 1000;
  wallOffsetMs_ = wallMs - monotonicMs_;
}

void FakeClock::Advance(int64_t ms) { monotonicMs_ += std::max<int64_t>(ms, 0); }

void FakeClock::AddStep(ScriptStep step) {
  // Remembered separately because delayMs shrinks as time passes. A delayed step worn down to 0
  // may still arrive in a delay; one queued with 0 may not.
  step.delayed = step.delayMs > 0;
  step.delayMs = std::max<int64_t>(step.delayMs, 0);
  script_.push_back(std::move(step));
}

bool FakeClock::Ready(const std::vector<int>& fds) const {
  // A dropped carrier counts as ready too, so the door wakes up to notice a hang-up.
  if (Contains(fds, kMemoryLineFd) && line_.open && (!line_.fromCaller.empty() || !line_.carrier)) return true;
  return Contains(fds, kScriptedKeyboardFd) && (!keyboard_.pending.empty() || keyboard_.knocked);
}

void FakeClock::Deliver(const ScriptStep& step) {
  switch (step.kind) {
    case ScriptStep::kCaller: line_.fromCaller += step.bytes; break;
    case ScriptStep::kKey: keyboard_.pending.push_back(step.bytes); break;
    case ScriptStep::kHangUp: line_.carrier = false; break;
    case ScriptStep::kMonitorAttaches:
      keyboard_.showsScreen = true;
      keyboard_.knocked = true;
      break;
  }
}

WaitEnd FakeClock::WaitForEvent(const std::vector<int>& fds, int64_t deadlineMs, bool forInput) {
  // Waits that return at once are counted as well, which catches a door spinning on an event it
  // never consumes.
  if (++waits_ > kWaitLimit) throw ScriptExhausted("the door waited without end");
  if (Ready(fds) || deadlineMs <= monotonicMs_) return WaitEnd::eventOrDeadline;
  if (forInput) RunInputWait(fds, deadlineMs);
  else RunDelay(fds, deadlineMs);
  return WaitEnd::eventOrDeadline;
}

// For a 1000 ms delay with steps of 300 and 900 ms, the first arrives at 300. The second doesn't
// fit in the remaining 700, so it keeps 200 for the next wait.
void FakeClock::RunDelay(const std::vector<int>& fds, int64_t deadlineMs) {
  while (!script_.empty() && script_.front().delayed &&
         script_.front().delayMs <= deadlineMs - monotonicMs_) {
    ScriptStep step = script_.front();
    script_.pop_front();
    monotonicMs_ += step.delayMs;
    Deliver(step);
    // Time stays at the step's arrival, short of the deadline. A step the door isn't waiting on is
    // delivered and the delay goes on.
    if (Ready(fds)) return;
  }
  int64_t left = deadlineMs - monotonicMs_;
  if (!script_.empty()) script_.front().delayMs = std::max<int64_t>(script_.front().delayMs - left, 0);
  monotonicMs_ = deadlineMs;
}

void FakeClock::RunInputWait(const std::vector<int>& fds, int64_t deadlineMs) {
  if (script_.empty()) {
    if (deadlineMs < kEndless) {
      monotonicMs_ = deadlineMs;
    } else if (Contains(fds, kMemoryLineFd) && line_.open && line_.carrier) {
      // The wait returns after the hang-up, and the next wait on this line finds it ready.
      line_.carrier = false;
    } else {
      throw ScriptExhausted("the script ended while the door waits for a key without end");
    }
    return;
  }
  ScriptStep& next = script_.front();
  int64_t left = deadlineMs - monotonicMs_;
  // A step due exactly at the deadline is still delivered. One due in 500 ms with 200 left keeps
  // 300.
  if (next.delayMs > left) {
    next.delayMs -= left;
    monotonicMs_ = deadlineMs;
    return;
  }
  // Copied first, since next refers to the queue entry that pop_front destroys.
  ScriptStep step = next;
  script_.pop_front();
  monotonicMs_ += step.delayMs;
  Deliver(step);
}
