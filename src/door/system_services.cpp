/*
 * Provides the door's waits, clock readings and conversions between numbers and text. Both kinds
 * of wait take the same path: describe the node, pump the caller's line and the local keys into
 * their queues, test whether to stop, draw the screen, then sleep until input or the deadline.
 * Deadlines are monotonic milliseconds, while dates and times of day come from the wall clock.
 * Text becomes an integer field in two steps, first a double, then a rounded and clamped value.
 */
#include "door/system_services.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>

#include "door/door_context.h"
#include "door/door_exit.h"
#include "door/node_status.h"
#include "line/caller_line.h"
#include "platform/clock.h"
#include "platform/dos_files.h"
#include "terminal/presenter.h"

namespace {

constexpr size_t kLocalKeyLimit = 256;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Int must be at most 32 bits wide, so that both its limits are exact as doubles. The range is
// tested after rounding: 32767.4 fits an int16_t as 32767, while 32767.5 rounds to 32768, reports
// no fit and is clamped to 32767.
template <typename Int>
Int RoundInto(double value, bool* fits) {
  constexpr double low = std::numeric_limits<Int>::min();
  constexpr double high = std::numeric_limits<Int>::max();
  if (std::isnan(value)) {
    if (fits) *fits = false;
    return 0;
  }
  double rounded = std::nearbyint(value);  // the default mode rounds halves to even
  bool inside = rounded >= low && rounded <= high;
  if (fits) *fits = inside;
  if (rounded < low) return std::numeric_limits<Int>::min();
  if (rounded > high) return std::numeric_limits<Int>::max();
  return static_cast<Int>(rounded);
}

// Keys past the limit are dropped from the back, so those typed first survive in their order.
void PumpLocalKeys(DoorContext& door) {
  if (door.platform.presenter == nullptr) return;
  door.platform.presenter->PumpKeys(door.localKeys);
  while (door.localKeys.size() > kLocalKeyLimit) door.localKeys.pop_back();
}

// A modem's carrier drop wakes no poll: on such a line a wait ends at the
// next second mark at the latest, for the door to look at the carrier again.
int64_t CarrierLookDeadline(DoorContext& door, int64_t deadlineMs) {
  if (door.line == nullptr || door.line->HangUpWakesWait()) return deadlineMs;
  return std::min(deadlineMs, NextSecondMarkMs(door));
}

// Waits until the deadline, or until `done` holds; input that arrives
// meanwhile stays queued.
void WaitUntil(DoorContext& door, int64_t deadlineMs, const std::function<bool()>& done) {
  Clock& clock = *door.platform.clock;
  for (;;) {
    // First, as in WaitForDoorEvent: nothing below may leave it out.
    DescribeNode(door);
    if (door.line) {
      door.line->Pump();
      if (!door.line->HasCarrier()) {
        door.carrierEventPending = true;
        DeliverCarrierEvent(door, door);
      }
    }
    PumpLocalKeys(door);
    // Asked before the clock is looked at, so a condition met by the latest input counts even when
    // the deadline has passed.
    if (done && done()) return;
    if (clock.MonotonicMs() >= deadlineMs) return;
    std::vector<int> fds;
    // A full buffer keeps its descriptor out of the poll: the unread bytes would hold it readable
    // and the loop would spin without sleeping.
    if (door.line && door.line->WaitFd() >= 0 && door.line->received.size() < kReceiveBufferLimit &&
        door.line->HasCarrier())
      fds.push_back(door.line->WaitFd());
    if (door.platform.presenter && door.platform.presenter->KeyFd() >= 0 && door.localKeys.size() < kLocalKeyLimit)
      fds.push_back(door.platform.presenter->KeyFd());
    if (door.platform.presenter) door.platform.presenter->Draw(door.screen);
    if (clock.WaitForEvent(fds, CarrierLookDeadline(door, deadlineMs), false) == WaitEnd::hangUpWithoutLine)
      EndOnHangUpSignal(door);
  }
}

// Counts in timer ticks, where 18 ticks are about 989 ms, so n = 3 adds 54 ticks or about 2967 ms.
int64_t DeadlineAfterSeconds(DoorContext& door, int n) {
  return MsFromTicks(TicksFromMs(NowMs(door)) + 18LL * n);
}

}  // namespace

void DelaySeconds(DoorContext& door, int n) {
  if (n > 0) WaitUntil(door, DeadlineAfterSeconds(door, n), nullptr);
}

// A key already queued ends the wait in its first pass. One key is removed even when n is zero or
// less; later keys stay queued.
void DelaySecondsOrLocalKey(DoorContext& door, int n) {
  if (n > 0) WaitUntil(door, DeadlineAfterSeconds(door, n), [&door] { return !door.localKeys.empty(); });
  if (!door.localKeys.empty()) door.localKeys.pop_front();
}

// `done` must be callable, since it is asked once more after the wait; with n at zero or below
// that is the only time.
bool DelaySecondsUntil(DoorContext& door, int n, const std::function<bool()>& done) {
  if (n > 0) WaitUntil(door, DeadlineAfterSeconds(door, n), done);
  return done();
}

int64_t NowMs(DoorContext& door) { return door.platform.clock->MonotonicMs(); }

int32_t SecondsOfDay(DoorContext& door) {
  ClockReading now = door.platform.clock->Now();
  return now.hour * 3600 + now.minute * 60 + now.second;
}

std::string ClockDateText(DoorContext& door) { return DateTextOf(door.platform.clock->Now()); }

std::string DateTextOf(const ClockReading& now) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d-%02d-%04d", now.month % 100, now.day % 100, now.year % 10000);
  return text;
}

std::string ClockTimeText(DoorContext& door) {
  ClockReading now = door.platform.clock->Now();
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", now.hour % 100, now.minute % 100, now.second % 100);
  return text;
}

int16_t ClockMinuteOfDay(DoorContext& door) {
  ClockReading now = door.platform.clock->Now();
  return static_cast<int16_t>(now.hour * 60 + now.minute);
}

bool FileExists(std::string_view path) {
  // DOS stopped at 79 characters; Linux paths to a node's files are often
  // longer, so the limit is the system's own.
  std::string name(path.substr(0, std::min<size_t>(path.size(), PATH_MAX - 1)));
  size_t nul = name.find('\0');
  if (nul != std::string::npos) name.resize(nul);
  return DosFileReadable(name);
}

// Finds the end of the number by hand and gives strtod only that stretch, so forms strtod would
// take by itself, such as hexadecimal or "inf", give 0. For " -12.5D1x" the stretch is "-12.5D1",
// passed on as "-12.5E1", which is -125.
double NumberValue(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  size_t start = i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  size_t digits = 0;
  while (i < text.size() && IsDigit(text[i])) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && IsDigit(text[i])) ++i, ++digits;
  }
  if (digits == 0) return 0;
  size_t end = i;
  if (i < text.size() && (text[i] == 'E' || text[i] == 'e' || text[i] == 'D' || text[i] == 'd')) {
    size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    size_t expDigits = 0;
    while (j < text.size() && IsDigit(text[j]) && expDigits < 6) ++j, ++expDigits;
    // The exponent counts only when a digit follows it: "12E+" ends before the E and gives 12.
    if (expDigits > 0) end = j;
  }
  std::string number(text.substr(start, end - start));
  for (char& c : number)
    if (c == 'D' || c == 'd') c = 'E';
  // A value too large for a double becomes the largest finite one of its sign, so callers never
  // meet an infinity.
  double value = std::strtod(number.c_str(), nullptr);
  return std::isfinite(value) ? value : (value > 0 ? std::numeric_limits<double>::max()
                                                   : std::numeric_limits<double>::lowest());
}

int16_t RoundToInt16(double value, bool* fits) { return RoundInto<int16_t>(value, fits); }
int32_t RoundToInt32(double value, bool* fits) { return RoundInto<int32_t>(value, fits); }
int16_t NumberValue16(std::string_view text, bool* fits) { return RoundToInt16(NumberValue(text), fits); }
int32_t NumberValue32(std::string_view text, bool* fits) { return RoundToInt32(NumberValue(text), fits); }

std::string NumberText(int64_t value) {
  return (value < 0 ? "" : " ") + std::to_string(value);
}

// Takes the digits from the %e form, then places the point by the exponent: 1234.5 prints as
// 1.234500e+03, which leaves mantissa 12345 and exponent 3 and becomes " 1234.5".
std::string SingleText(float value) {
  if (std::isnan(value)) return " NaN";
  if (std::isinf(value)) return value < 0 ? "-INF" : " INF";
  std::string sign = value < 0 || std::signbit(value) ? "-" : " ";
  // Minus zero also ends here and loses its sign.
  if (value == 0) return " 0";
  double magnitude = std::fabs(static_cast<double>(value));
  char digits[32];
  std::snprintf(digits, sizeof digits, "%.6e", magnitude);  // d.dddddde+XX: 7 significant digits
  std::string mantissa = std::string(1, digits[0]) + std::string(digits + 2, 6);
  int exponent = std::atoi(digits + 9);
  while (mantissa.size() > 1 && mantissa.back() == '0') mantissa.pop_back();
  // Plain notation serves below ten million and while at most seven places follow the point: 1e-7
  // gives " .0000001", but 1.5e-7 would need eight and becomes " 1.5E-07".
  if (exponent >= 7 || exponent < -8 + static_cast<int>(mantissa.size())) {
    std::string text = sign + mantissa.substr(0, 1);
    if (mantissa.size() > 1) text += "." + mantissa.substr(1);
    char tail[16];
    std::snprintf(tail, sizeof tail, "E%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
    return text + tail;
  }
  if (exponent >= 0) {
    std::string whole = mantissa.substr(0, std::min<size_t>(mantissa.size(), exponent + 1));
    while (static_cast<int>(whole.size()) < exponent + 1) whole += '0';
    std::string fraction = mantissa.size() > static_cast<size_t>(exponent + 1) ? mantissa.substr(exponent + 1) : "";
    return sign + whole + (fraction.empty() ? "" : "." + fraction);
  }
  return sign + "." + std::string(-exponent - 1, '0') + mantissa;
}

std::string WithoutLeadingBlank(const std::string& text) {
  return !text.empty() && text[0] == ' ' ? text.substr(1) : text;
}

// Sleeps at most once and can return with nothing new, so callers must look at the queues, the
// carrier and the clock again. Unlike the delays, it returns on a lost carrier without delivering
// the carrier event.
void WaitForDoorEvent(DoorContext& door, int64_t deadlineMs, bool localKeysWake) {
  Clock& clock = *door.platform.clock;
  // Before anything can cut the wait short: a caller quicker than the door
  // (input already there, or a hang-up) would otherwise leave the node
  // without its monitor socket, and the sysop without word of why.
  DescribeNode(door);
  if (door.line) door.line->Pump();
  PumpLocalKeys(door);
  if (door.line && (!door.line->received.empty() || !door.line->HasCarrier())) return;
  if (localKeysWake && !door.localKeys.empty()) return;
  if (clock.MonotonicMs() >= deadlineMs) return;
  std::vector<int> fds;
  if (door.line && door.line->WaitFd() >= 0) fds.push_back(door.line->WaitFd());
  // With localKeysWake false the keyboard stays out of the poll, or a key press would end the
  // sleep.
  if (localKeysWake && door.platform.presenter && door.platform.presenter->KeyFd() >= 0)
    fds.push_back(door.platform.presenter->KeyFd());
  if (door.platform.presenter) door.platform.presenter->Draw(door.screen);
  if (clock.WaitForEvent(fds, CarrierLookDeadline(door, deadlineMs), true) == WaitEnd::hangUpWithoutLine)
    EndOnHangUpSignal(door);
  if (door.line) door.line->Pump();
  DescribeNode(door);  // a monitor that just knocked is told the node as it is now, after a long sleep
  PumpLocalKeys(door);
}

// The wall clock gives the distance to the mark, which is added to monotonic time: 250 ms into a
// second the next mark is 750 ms away, and marksAhead = 3 gives 2750 ms. Values below 1 count as
// 1.
int64_t NextSecondMarkMs(DoorContext& door, int32_t marksAhead) {
  ClockReading now = door.platform.clock->Now();
  return NowMs(door) + 1000 - now.millisecond + 1000LL * (std::max<int32_t>(marksAhead, 1) - 1);
}

std::string TakeLocalKey(DoorContext& door) {
  PumpLocalKeys(door);
  return TakeQueuedLocalKey(door);
}

std::string TakeQueuedLocalKey(InputState& input) {
  if (input.localKeys.empty()) return "";
  std::string key = input.localKeys.front();
  input.localKeys.pop_front();
  return key;
}
