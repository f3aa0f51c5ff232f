// The caller's line: standard input/output, a tty, an inherited descriptor,
// a telnet socket, or an in-memory line for tests. The door's serial layer
// (console/serial_port) is the only user.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

class CallerLine {
 public:
  virtual ~CallerLine() = default;
  // Descriptor to wait on for input or hang-up; -1 when there is none.
  virtual int WaitFd() const = 0;
  // Moves whatever the peer has sent into the receive buffer without
  // blocking, and notices a hang-up. Called before every look at the buffer.
  virtual void Pump() = 0;
  virtual bool HasCarrier() = 0;
  // True when losing the peer makes WaitFd() readable, so a wait may sleep
  // until its deadline; false where only a look notices it (a modem's
  // carrier detect, which wakes no poll).
  virtual bool HangUpWakesWait() const { return true; }
  // Sends all bytes in as few writes as possible; drops the rest when the
  // carrier goes.
  virtual void Send(std::string_view bytes) = 0;
  // While held, a line may gather what is sent and write it in pieces of
  // up to kHeldSendLimit bytes (a screen of many small sends then costs a
  // few writes); releasing writes what was gathered. Never held across a
  // wait for the caller.
  virtual void HoldSends(bool /*hold*/) {}
  // Re-initialises the line in place (the periodic port reset); never hangs up.
  virtual void Reset() = 0;
  // Releases the line; never closes standard input/output, never drops DTR.
  virtual void Close() = 0;

  // Asked about once a second while a send waits for a peer that takes
  // nothing, with how long nothing has gone out: false drops the rest.
  // Without one a send gives up after a minute.
  using StallGuard = std::function<bool(int64_t stalledMs)>;
  virtual void GuardStalls(StallGuard guard) { stallGuard_ = std::move(guard); }

  // Received bytes not yet read, bounded like a UART buffer.
  std::deque<uint8_t> received;

 protected:
  // Whether a send stalled this long goes on waiting.
  bool KeepWaitingOnStall(int64_t stalledMs, int64_t limitMs) const {
    return stallGuard_ ? stallGuard_(stalledMs) : stalledMs <= limitMs;
  }

 private:
  StallGuard stallGuard_;
};

constexpr size_t kReceiveBufferLimit = 64 * 1024;
constexpr size_t kHeldSendLimit = 8 * 1024;
