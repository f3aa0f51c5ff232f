#include "line/fd_line.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "line/telnet_filter.h"
#include "line/tty_line.h"
#include "platform/signals.h"

namespace {

constexpr size_t kReadChunk = 4096;
constexpr int kSendPollSliceMs = 1000;

bool CanRead(int flags) { return (flags & O_ACCMODE) == O_RDONLY || (flags & O_ACCMODE) == O_RDWR; }
bool CanWrite(int flags) { return (flags & O_ACCMODE) == O_WRONLY || (flags & O_ACCMODE) == O_RDWR; }

bool IsSocket(int fd) {
  struct stat info {};
  return fstat(fd, &info) == 0 && S_ISSOCK(info.st_mode);
}

bool IsTcpSocket(int fd) {
  int domain = 0, protocol = 0;
  socklen_t size = sizeof domain;
  if (getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &domain, &size) != 0) return false;
  size = sizeof protocol;
  if (getsockopt(fd, SOL_SOCKET, SO_PROTOCOL, &protocol, &size) != 0) return false;
  return (domain == AF_INET || domain == AF_INET6) && protocol == IPPROTO_TCP;
}

// Without it a caller whose connection died silently (no reset ever comes
// over the internet) would hold the node until someone killed the door.
void SwitchOnKeepAlive(int fd, const KeepAliveTimers& timers) {
  if (!IsTcpSocket(fd)) return;
  int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
  setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &timers.idleSeconds, sizeof timers.idleSeconds);
  setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &timers.intervalSeconds, sizeof timers.intervalSeconds);
  setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &timers.probes, sizeof timers.probes);
  // No probes go out while sent bytes wait for their acknowledgement (the
  // port reset of a telnet line sends some): this gives up on those as soon.
  unsigned int unacknowledgedMs =
      static_cast<unsigned int>(timers.idleSeconds + timers.intervalSeconds * timers.probes) * 1000u;
  setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &unacknowledgedMs, sizeof unacknowledgedMs);
}

int64_t NowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

class DescriptorLine : public CallerLine {
 public:
  DescriptorLine(const DescriptorLineSetup& setup, int readFlags, int writeFlags)
      : setup_(setup), readFlags_(readFlags), writeFlags_(writeFlags) {
    // Non-blocking for the door's own reads and bounded sends; the flags
    // found are put back on release, for the host that shares them.
    fcntl(setup_.readFd, F_SETFL, readFlags_ | O_NONBLOCK);
    if (setup_.writeFd != setup_.readFd) fcntl(setup_.writeFd, F_SETFL, writeFlags_ | O_NONBLOCK);
    socket_ = IsSocket(setup_.writeFd);
    if (socket_) {
      int on = 1;
      setsockopt(setup_.writeFd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);  // fails harmlessly off TCP
    }
    SwitchOnKeepAlive(setup_.readFd, setup_.keepAlive);
    if (setup_.writeFd != setup_.readFd) SwitchOnKeepAlive(setup_.writeFd, setup_.keepAlive);
    TakeTty(setup_.readFd, setup_.flowControl, tty_);
    NoteRealLineOpened();
    if (setup_.telnet && !setup_.telnetNegotiated) WriteAll(TelnetOpening());
  }

  ~DescriptorLine() override { Close(); }

  int WaitFd() const override { return closed_ ? -1 : setup_.readFd; }

  void Pump() override {
    if (closed_ || lost_) return;
    char buffer[kReadChunk];
    while (received.size() < kReceiveBufferLimit) {
      size_t room = std::min(kReceiveBufferLimit - received.size(), sizeof buffer);
      ssize_t n = read(setup_.readFd, buffer, room);
      if (n > 0) {
        Take(std::string_view(buffer, static_cast<size_t>(n)));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
      lost_ = true;  // end of file, or EIO / ECONNRESET / ETIMEDOUT (keep-alive): the peer has gone
      break;
    }
  }

  bool HasCarrier() override {
    if (closed_ || lost_ || HangUpSignalled()) return false;
    return TtyCarrier(setup_.readFd, tty_);
  }

  // A socket, pipe or pty reports its peer's end on the descriptor; a tty's
  // carrier detect, read from its modem lines, does not.
  bool HangUpWakesWait() const override { return !tty_.hasModemLines; }

  void Send(std::string_view bytes) override {
    if (!HasCarrier()) return;
    if (!holding_) {
      if (setup_.telnet) WriteAll(TelnetEscapeOutput(bytes));
      else WriteAll(bytes);
      return;
    }
    if (setup_.telnet) held_ += TelnetEscapeOutput(bytes);
    else held_ += bytes;
    if (held_.size() >= kHeldSendLimit) WriteHeld();
  }

  void HoldSends(bool hold) override {
    if (!hold) WriteHeld();
    holding_ = hold;
  }

  void Reset() override {
    if (!closed_) RetakeTty(setup_.readFd, setup_.flowControl, tty_);
  }

  void Close() override {
    if (closed_) return;
    WriteHeld();
    closed_ = true;
    ReleaseTty(setup_.readFd, tty_);
    fcntl(setup_.readFd, F_SETFL, readFlags_);
    if (setup_.writeFd != setup_.readFd) fcntl(setup_.writeFd, F_SETFL, writeFlags_);
    if (setup_.closeOnRelease) {
      close(setup_.readFd);
      if (setup_.writeFd != setup_.readFd) close(setup_.writeFd);
    }
  }

 private:
  void Take(std::string_view bytes) {
    if (!setup_.telnet) {
      received.insert(received.end(), bytes.begin(), bytes.end());
      return;
    }
    std::string data;
    TelnetFilterInput(telnet_, bytes, data);
    received.insert(received.end(), data.begin(), data.end());
  }

  // What was gathered goes out; a line that lost its carrier drops it.
  void WriteHeld() {
    if (!held_.empty() && HasCarrier()) WriteAll(held_);
    held_.clear();
  }

  ssize_t WriteSome(const char* bytes, size_t size) {
    if (socket_) return send(setup_.writeFd, bytes, size, MSG_NOSIGNAL);
    return write(setup_.writeFd, bytes, size);
  }

  // Writes in as few calls as the descriptor takes; a full descriptor is
  // waited on in poll, and a peer that takes nothing for a long time, or
  // the carrier going, drops the rest.
  void WriteAll(std::string_view bytes) {
    int64_t lastProgress = NowMs();
    while (!bytes.empty()) {
      ssize_t n = WriteSome(bytes.data(), bytes.size());
      if (n > 0) {
        bytes.remove_prefix(static_cast<size_t>(n));
        lastProgress = NowMs();
        continue;
      }
      if (n < 0 && errno == EINTR) {
        if (HangUpSignalled()) return;
        continue;
      }
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        if (!KeepWaitingOnStall(NowMs() - lastProgress, kSendStallLimitMs) || !WaitWritable()) return;
        continue;
      }
      lost_ = true;  // EPIPE, ECONNRESET, EIO: nobody is there any more
      return;
    }
  }

  bool WaitWritable() {
    pollfd out{setup_.writeFd, POLLOUT, 0};
    int ready = poll(&out, 1, kSendPollSliceMs);
    if (ready > 0 && (out.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0 && (out.revents & POLLOUT) == 0) {
      lost_ = true;
      return false;
    }
    return HasCarrier();
  }

  DescriptorLineSetup setup_;
  int readFlags_ = 0;
  int writeFlags_ = 0;
  bool socket_ = false;
  bool lost_ = false;
  bool closed_ = false;
  bool holding_ = false;
  std::string held_;  // sent while held, not yet written
  TtyState tty_;
  TelnetInputState telnet_;
};

}  // namespace

std::unique_ptr<CallerLine> OpenDescriptorLine(const DescriptorLineSetup& setup) {
  if (setup.readFd < 0 || setup.writeFd < 0) return nullptr;
  int readFlags = fcntl(setup.readFd, F_GETFL);
  int writeFlags = fcntl(setup.writeFd, F_GETFL);
  if (readFlags < 0 || writeFlags < 0 || !CanRead(readFlags) || !CanWrite(writeFlags)) return nullptr;
  return std::make_unique<DescriptorLine>(setup, readFlags, writeFlags);
}
