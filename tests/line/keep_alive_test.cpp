// A caller line on a TCP socket probes a silent peer; other lines are left
// as the host gave them.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "line/caller_line.h"
#include "line/line_opening.h"
#include "line/fd_line.h"
#include "platform/clock.h"

namespace {

// A connected pair of TCP sockets on the loopback interface.
struct TcpPair {
  TcpPair() {
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    EXPECT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), size), 0);
    EXPECT_EQ(listen(listener, 1), 0);
    EXPECT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size), 0);
    peer = socket(AF_INET, SOCK_STREAM, 0);
    EXPECT_EQ(connect(peer, reinterpret_cast<sockaddr*>(&address), size), 0);
    door = accept(listener, nullptr, nullptr);
    close(listener);
  }
  ~TcpPair() {
    for (int fd : {door, peer})
      if (fd >= 0) close(fd);
  }
  int door = -1;
  int peer = -1;
};

int Option(int fd, int level, int name) {
  int value = -1;
  socklen_t size = sizeof value;
  EXPECT_EQ(getsockopt(fd, level, name, &value, &size), 0);
  return value;
}

// Waits the way the door does until the line loses its carrier or the time is up.
bool CarrierGoneWithin(CallerLine& line, int64_t ms) {
  Clock& clock = RealClock();
  int64_t deadline = clock.MonotonicMs() + ms;
  for (;;) {
    line.Pump();
    if (!line.HasCarrier()) return true;
    if (clock.MonotonicMs() >= deadline) return false;
    clock.WaitForEvent({line.WaitFd()}, deadline, true);
  }
}

TEST(KeepAlive, IsSwitchedOnForATcpLineWithShortTimers) {
  for (const char* prefix : {"fd:", "telnet:"}) {
    SCOPED_TRACE(prefix);
    TcpPair tcp;
    auto line = OpenRealCallerLine(prefix + std::to_string(tcp.door), 1, false);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(Option(tcp.door, SOL_SOCKET, SO_KEEPALIVE), 1);
    EXPECT_EQ(Option(tcp.door, IPPROTO_TCP, TCP_KEEPIDLE), 60);
    EXPECT_EQ(Option(tcp.door, IPPROTO_TCP, TCP_KEEPINTVL), 10);
    EXPECT_EQ(Option(tcp.door, IPPROTO_TCP, TCP_KEEPCNT), 3);
    EXPECT_EQ(Option(tcp.door, IPPROTO_TCP, TCP_USER_TIMEOUT), 90'000);  // unacknowledged bytes as well
  }
}

TEST(KeepAlive, LeavesAUnixSocketAlone) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  auto line = OpenRealCallerLine("fd:" + std::to_string(pair[0]), 1, false);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(Option(pair[0], SOL_SOCKET, SO_KEEPALIVE), 0);
  line->Close();
  close(pair[0]);
  close(pair[1]);
}

TEST(KeepAlive, AResetFromThePeerIsACarrierLoss) {
  TcpPair tcp;
  auto line = OpenDescriptorLine({.readFd = tcp.door, .writeFd = tcp.door});
  ASSERT_NE(line, nullptr);
  linger abort{.l_onoff = 1, .l_linger = 0};
  setsockopt(tcp.peer, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
  close(tcp.peer);  // sends a reset, not an end of file
  tcp.peer = -1;
  EXPECT_TRUE(CarrierGoneWithin(*line, 2000));
}

// A peer that vanished without a word (its host gone): only the probes can
// find out. Closing a socket in repair mode sends nothing, which needs
// CAP_NET_ADMIN; without it the test is skipped.
TEST(KeepAlive, APeerThatVanishedSilentlyIsNoticedByTheProbes) {
  TcpPair tcp;
  auto line = OpenDescriptorLine(
      {.readFd = tcp.door, .writeFd = tcp.door, .keepAlive = {.idleSeconds = 1, .intervalSeconds = 1, .probes = 1}});
  ASSERT_NE(line, nullptr);
  int on = 1;
  if (setsockopt(tcp.peer, IPPROTO_TCP, TCP_REPAIR, &on, sizeof on) != 0)
    GTEST_SKIP() << "no repair mode here: " << errno;
  close(tcp.peer);
  tcp.peer = -1;
  EXPECT_FALSE(CarrierGoneWithin(*line, 300));  // nothing came: still a caller
  EXPECT_TRUE(CarrierGoneWithin(*line, 5000));
}

}  // namespace
