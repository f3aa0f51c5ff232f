// The caller's line and what the serial layer (console/serial_port.h) and
// the carrier-loss event (door/door_exit.h) keep about it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "line/caller_line.h"

// Why a send the caller took nothing of was given up.
enum class SendStall : int16_t {
  none,
  timeLimit,       // the day's time or the keyboard time-out ran out meanwhile
  noOutputTaken,   // nothing went out for two minutes: a lost carrier
};

// Where the caller's cursor stands and which colour his terminal writes in,
// as far as the door's own sends tell: an echo need not say again what the
// terminal already has (console/serial_port.h).
struct CallerScreenState {
  bool positionKnown = false;
  int16_t row = 0;
  int16_t column = 0;
  bool colourKnown = false;
  std::string colour;  // the colour sequence in force; "" after a reset
};

struct LineState {
  std::unique_ptr<CallerLine> line;   // open caller line, or null
  CallerScreenState callerScreen;     // what the door's last sends left on the caller's terminal
  bool carrierEventArmed = false;     // CarrierLost runs on a pending loss
  bool carrierEventPending = false;   // set by the serial layer
  bool inCarrierLost = false;         // no second delivery while it runs
  SendStall sendStall = SendStall::none;  // set while a send waits, acted on once it returned
  bool callerTakesNothing = false;    // a send was given up: later ones do not wait
};
