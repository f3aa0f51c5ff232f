// Terminal settings of a caller line that is a tty: raw 8-bit at the rate
// the BBS set, the flow control the door asks for, modem lines up and
// never dropped on close.
#pragma once

#include <termios.h>

struct TtyState {
  bool isTty = false;
  bool hasModemLines = false;  // false on a pty: carrier lasts until the other side closes
  termios saved{};             // as found, to put back on release
};

// Saves the settings of fd and makes it raw; with flowControl also RTS/CTS
// and XON/XOFF. Raises DTR and RTS. Does nothing when fd is no tty.
void TakeTty(int fd, bool flowControl, TtyState& state);
// Applies the raw settings again (the periodic port reset).
void RetakeTty(int fd, bool flowControl, const TtyState& state);
// Puts the found settings back, except that closing must never hang up.
void ReleaseTty(int fd, const TtyState& state);
// Carrier detect of a tty with modem lines; true without them.
bool TtyCarrier(int fd, const TtyState& state);
