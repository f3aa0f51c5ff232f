// The seven serial operations over the caller's line. When they find the
// carrier gone they raise the carrier-loss event (door/door_exit.h): a
// pending flag that the door acts on once the operation returned.
#pragma once

#include <cstdint>
#include <string_view>

struct CallerScreenState;
struct DoorContext;
struct LineState;

constexpr int16_t kFossilSignature = 0x1954;

// Opens the caller's line for `port` (0 opens nothing). In FOSSIL mode the
// result word (1954h when the line is usable) is stored through irqOrStatus.
void SerialOpen(DoorContext& door, int16_t port, int16_t& irqOrStatus, int16_t dataBits, int16_t parity,
                int32_t rate, int16_t handshake, bool fossil);
void SerialClose(DoorContext& door);
// Sends the bytes; when the carrier goes, the rest is dropped and the
// carrier-loss event is raised.
void SerialSend(DoorContext& door, std::string_view bytes);
// Sends an echo: `bytes` already leave out what `door.callerScreen` says
// the caller's terminal has, and `after` is what it has once they are there.
// Unlike SerialSend, a colour held for the echoes is not reset first.
void SerialSendEcho(DoorContext& door, std::string_view bytes, const CallerScreenState& after);
// Whether a received character waits (none, and the event, when the carrier is gone).
bool SerialCharsWaiting(DoorContext& door);
// The next received character (0-255), 0 when none waits; never blocks.
int16_t SerialReadChar(LineState& line);
// The same from what the line already received, without asking it for
// more: for loops that look at the line only every so often.
int16_t SerialReadReceivedChar(LineState& line);
void SerialPurgeInput(LineState& line);
// Between SerialHoldSends(true) and (false) the line may gather sends into
// fewer writes; nothing may wait for the caller in between.
void SerialHoldSends(LineState& line, bool hold);
// Whether the carrier is gone; false when no line is open.
bool SerialCarrierLost(LineState& line);

// From now on (and on every line opened again) the caller gets UTF-8 for
// the door's CP437 and what he types in UTF-8 comes back as CP437.
void SerialSpeakUtf8(DoorContext& door);

// Opens the caller's port as start-up does (FOSSIL or direct); a FOSSIL line
// that does not answer ends the door with its message.
void OpenCallerPort(DoorContext& door);
