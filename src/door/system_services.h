// Small services over the clock, the files and numbers in text.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

struct ClockReading;
struct DoorContext;
struct InputState;

// Waits n x 18 ticks of the 18.2 Hz timer; keys meanwhile stay queued.
void DelaySeconds(DoorContext& door, int n);
// Like DelaySeconds, but a local key ends the wait early (and is swallowed).
void DelaySecondsOrLocalKey(DoorContext& door, int n);
// Like DelaySeconds, but ends as soon as `done` holds; it is asked again
// whenever something arrived. Returns what `done` says at the end.
bool DelaySecondsUntil(DoorContext& door, int n, const std::function<bool()>& done);
// hours x 3600 + minutes x 60 + seconds of the clock.
int32_t SecondsOfDay(DoorContext& door);
// The clock as "mm-dd-yyyy" and "hh:mm:ss".
std::string ClockDateText(DoorContext& door);
// A reading's date as ClockDateText writes it, for programs without a door.
std::string DateTextOf(const ClockReading& now);
std::string ClockTimeText(DoorContext& door);
// hours x 60 + minutes of the clock.
int16_t ClockMinuteOfDay(DoorContext& door);

// True when the file can be opened for reading; a NUL ends the path early.
bool FileExists(std::string_view path);

// The number a text starts with: leading blanks skipped, then the longest
// prefix of sign, digits, point and exponent; 0 when there is none.
double NumberValue(std::string_view text);
// Rounded half to even into a field; `fits` (when given) tells whether the
// value was inside the field's range, else it is clamped to the nearest end.
int16_t RoundToInt16(double value, bool* fits = nullptr);
int32_t RoundToInt32(double value, bool* fits = nullptr);
int16_t NumberValue16(std::string_view text, bool* fits = nullptr);
int32_t NumberValue32(std::string_view text, bool* fits = nullptr);

// A whole number with one leading blank when not negative, else its minus.
std::string NumberText(int64_t value);
// A 4-byte single as the door shows it: at most 7 significant digits, one
// leading blank when not negative, ".5" for a half, "1.5E+07" when large.
std::string SingleText(float value);
// Text without the leading blank of NumberText/SingleText.
std::string WithoutLeadingBlank(const std::string& text);

// Waits for the next caller byte, local key, carrier change or the
// monotonic deadline, whichever comes first. Draws the local screen first.
// With localKeysWake false a waiting local key does not end the wait (it
// stays queued for the routine that reads the keyboard). On a line whose
// hang-up wakes no poll (a modem's carrier) it ends at the next second mark.
void WaitForDoorEvent(DoorContext& door, int64_t deadlineMs, bool localKeysWake = true);
// Monotonic deadline of a second mark of the wall clock: the next one, or
// the one that many marks ahead.
int64_t NextSecondMarkMs(DoorContext& door, int32_t marksAhead = 1);
// Moves waiting local keys into door.localKeys; takes the first, or "" when none.
std::string TakeLocalKey(DoorContext& door);
// The first key already in localKeys, without asking the keyboard; "" when none.
std::string TakeQueuedLocalKey(InputState& input);
// Monotonic milliseconds of the door's clock.
int64_t NowMs(DoorContext& door);
