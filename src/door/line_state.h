// The caller's line and what the serial layer (console/serial_port.h) and
// the carrier-loss event (door/door_exit.h) keep about it.
#pragma once

#include <cstdint>
#include <memory>

#include "line/caller_line.h"

// Why a send the caller took nothing of was given up.
enum class SendStall : int16_t {
  none,
  timeLimit,       // the day's time or the keyboard time-out ran out meanwhile
  noOutputTaken,   // nothing went out for two minutes: a lost carrier
};

struct LineState {
  std::unique_ptr<CallerLine> line;   // open caller line, or null
  bool carrierEventArmed = false;     // CarrierLost runs on a pending loss
  bool carrierEventPending = false;   // set by the serial layer
  bool inCarrierLost = false;         // no second delivery while it runs
  SendStall sendStall = SendStall::none;  // set while a send waits, acted on once it returned
  bool callerTakesNothing = false;    // a send was given up: later ones do not wait
};
