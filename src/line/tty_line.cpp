/*
 * Switches a tty to raw mode, reads its carrier and puts its settings back. TakeTty must run
 * first, as it fills the TtyState that the other calls depend on. Where it finds no tty, retaking
 * and releasing do nothing.
 */
#include "line/tty_line.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace {

void MakeRaw(termios& settings, bool flowControl) {
  settings.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON |
                                             IXOFF | IXANY | INPCK);
  settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  settings.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  settings.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | HUPCL);
  // Carrier is read from the modem lines; CLOCAL keeps a drop from
  // turning reads into end of file before the door has noticed it.
  settings.c_cflag |= CS8 | CREAD | CLOCAL;
  if (flowControl) {
    settings.c_iflag |= IXON | IXOFF;
    settings.c_cflag |= CRTSCTS;
  }
  // A read is satisfied by a single byte, with no timer between bytes.
  settings.c_cc[VMIN] = 1;
  settings.c_cc[VTIME] = 0;
}

void Apply(int fd, bool flowControl, const TtyState& state) {
  // Each call starts from the saved settings, so the speed stays as found and a repeated call
  // gives the same result.
  termios raw = state.saved;
  MakeRaw(raw, flowControl);
  tcsetattr(fd, TCSANOW, &raw);
  if (state.hasModemLines) {
    int lines = TIOCM_DTR | TIOCM_RTS;
    ioctl(fd, TIOCMBIS, &lines);
  }
}

}  // namespace

void TakeTty(int fd, bool flowControl, TtyState& state) {
  state.isTty = isatty(fd) == 1 && tcgetattr(fd, &state.saved) == 0;
  if (!state.isTty) return;
  int lines = 0;
  state.hasModemLines = ioctl(fd, TIOCMGET, &lines) == 0;
  Apply(fd, flowControl, state);
}

void RetakeTty(int fd, bool flowControl, const TtyState& state) {
  if (state.isTty) Apply(fd, flowControl, state);
}

void ReleaseTty(int fd, const TtyState& state) {
  if (!state.isTty) return;
  termios found = state.saved;
  // HUPCL would drop DTR at the last close and hang up on the caller, so it stays off even if it
  // was set before.
  found.c_cflag &= ~static_cast<tcflag_t>(HUPCL);
  tcsetattr(fd, TCSANOW, &found);
}

bool TtyCarrier(int fd, const TtyState& state) {
  if (!state.hasModemLines) return true;
  int lines = 0;
  // A failed query counts as carrier, not as a hang-up.
  if (ioctl(fd, TIOCMGET, &lines) != 0) return true;
  return (lines & TIOCM_CAR) != 0;
}
