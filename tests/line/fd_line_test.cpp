// Caller lines over real descriptors: inherited sockets and pipes, telnet,
// standard input/output and a tty (a pty standing in for a modem port).
#include "line/fd_line.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "line/caller_line.h"
#include "line/line_opening.h"
#include "line/telnet_filter.h"
#include "platform/clock.h"
#include "platform/signals.h"

namespace {

using namespace std::string_literals;

struct SocketPair {
  SocketPair() { EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0); }
  ~SocketPair() {
    for (int fd : fds)
      if (fd >= 0) close(fd);
  }
  void ClosePeer() {
    close(fds[1]);
    fds[1] = -1;
  }
  int door() const { return fds[0]; }
  int peer() const { return fds[1]; }
  int fds[2] = {-1, -1};
};

void WriteTo(int fd, const std::string& bytes) { ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())); }

std::string ReadFrom(int fd, size_t atMost = 4096) {
  pollfd in{fd, POLLIN, 0};
  if (poll(&in, 1, 2000) <= 0) return "";
  std::string bytes(atMost, '\0');
  ssize_t n = read(fd, bytes.data(), bytes.size());
  bytes.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return bytes;
}

// Waits the way the door does, then moves what came into the buffer.
std::string Receive(CallerLine& line) {
  RealClock().WaitForEvent({line.WaitFd()}, RealClock().MonotonicMs() + 2000, true);
  line.Pump();
  std::string bytes(line.received.begin(), line.received.end());
  line.received.clear();
  return bytes;
}

std::string Fd(const char* prefix, int fd) { return prefix + std::to_string(fd); }

TEST(FdLine, CarriesBytesBothWaysUntilThePeerCloses) {
  SocketPair pair;
  auto line = OpenRealCallerLine(Fd("fd:", pair.door()), 1, false);
  ASSERT_NE(line, nullptr);
  EXPECT_TRUE(line->HasCarrier());
  WriteTo(pair.peer(), std::string("hi\xff\0", 4));
  EXPECT_EQ(Receive(*line), std::string("hi\xff\0", 4));
  line->Send("abc\xff");
  EXPECT_EQ(ReadFrom(pair.peer()), "abc\xff");
  line->Pump();
  EXPECT_TRUE(line->HasCarrier());  // nothing waiting is no hang-up

  WriteTo(pair.peer(), "bye");
  pair.ClosePeer();
  EXPECT_EQ(Receive(*line), "bye");  // what came before the hang-up is still read
  EXPECT_FALSE(line->HasCarrier());
  line->Send("to nobody");
  line->Close();
  EXPECT_NE(fcntl(pair.door(), F_GETFL), -1);  // an inherited descriptor stays open for the next open
}

TEST(FdLine, RefusesWhatIsNoUsableDescriptor) {
  for (const char* value : {"fd:", "fd:x", "fd:-1", "fd:3x", "fd:99999", "telnet:", "/nonexistent/tty"})
    EXPECT_EQ(OpenRealCallerLine(value, 1, false), nullptr) << value;
}

TEST(FdLine, AClosedPipeDoesNotKillTheDoor) {
  InstallDoorSignals();
  int toDoor[2], fromDoor[2];
  ASSERT_EQ(pipe(toDoor), 0);
  ASSERT_EQ(pipe(fromDoor), 0);
  auto line = OpenDescriptorLine({.readFd = toDoor[0], .writeFd = fromDoor[1]});
  ASSERT_NE(line, nullptr);
  close(fromDoor[0]);
  line->Send("into the void");
  EXPECT_FALSE(line->HasCarrier());
  line->Close();
  for (int fd : {toDoor[0], toDoor[1], fromDoor[1]}) close(fd);
}

TEST(FdLine, ALargeSendArrivesWholeThroughASmallBuffer) {
  SocketPair pair;
  int small = 4096;
  setsockopt(pair.door(), SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  auto line = OpenRealCallerLine(Fd("fd:", pair.door()), 1, false);
  ASSERT_NE(line, nullptr);
  std::string screen;
  for (int i = 0; i < 200000; ++i) screen += static_cast<char>('a' + i % 26);
  std::string arrived;
  std::thread caller([&] {
    while (arrived.size() < screen.size()) {
      std::string piece = ReadFrom(pair.peer(), 1000);
      if (piece.empty()) break;
      arrived += piece;
    }
  });
  line->Send(screen);
  caller.join();
  EXPECT_TRUE(arrived == screen);
  EXPECT_TRUE(line->HasCarrier());
}

// Nothing is read from the peer's side before 8 KB are gathered; a socket
// pair holds far more than the test sends, so every write is whole.
TEST(FdLine, HeldSendsGoOutIn8KPiecesAndTheRestOnRelease) {
  SocketPair pair;
  auto line = OpenRealCallerLine(Fd("fd:", pair.door()), 1, false);
  ASSERT_NE(line, nullptr);
  auto nothingWaits = [&] {
    pollfd in{pair.peer(), POLLIN, 0};
    return poll(&in, 1, 0) == 0;
  };
  std::string chunk(256, '\xff');
  line->HoldSends(true);
  for (int i = 0; i < 31; ++i) line->Send(chunk);
  EXPECT_TRUE(nothingWaits());
  line->Send(chunk);
  line->Send("tail");
  EXPECT_EQ(ReadFrom(pair.peer(), 1 << 16).size(), 8192u);
  EXPECT_TRUE(nothingWaits());
  line->HoldSends(false);
  EXPECT_EQ(ReadFrom(pair.peer()), "tail");
  line->Send("now");  // released: at once
  EXPECT_EQ(ReadFrom(pair.peer()), "now");
  line->HoldSends(true);
  line->Send("kept");
  line->Close();  // closing writes what is held
  EXPECT_EQ(ReadFrom(pair.peer()), "kept");
}

// A peer that reads nothing: the send waits in poll, asks its guard about
// once a second with the time nothing went out, and drops the rest on "no".
TEST(FdLine, AStalledSendAsksItsGuardEachSecondAndStopsWhenTold) {
  SocketPair pair;
  auto line = OpenRealCallerLine(Fd("fd:", pair.door()), 1, false);
  ASSERT_NE(line, nullptr);
  std::vector<int64_t> asked;
  line->GuardStalls([&](int64_t stalledMs) {
    asked.push_back(stalledMs);
    return stalledMs < 2000;
  });
  int64_t started = RealClock().MonotonicMs();
  line->Send(std::string(4 * 1024 * 1024, 'x'));
  int64_t took = RealClock().MonotonicMs() - started;
  EXPECT_GE(took, 2000);
  EXPECT_LT(took, 4500);
  ASSERT_GE(asked.size(), 3u);
  EXPECT_LE(asked.size(), 6u);  // a wait, not a spin
  EXPECT_GE(asked.back(), 2000);
  EXPECT_TRUE(line->HasCarrier());
}

TEST(FdLine, KeepsTheReceiveBufferBounded) {
  SocketPair pair;
  int big = 1 << 20;
  setsockopt(pair.peer(), SOL_SOCKET, SO_SNDBUF, &big, sizeof big);
  setsockopt(pair.door(), SOL_SOCKET, SO_RCVBUF, &big, sizeof big);
  auto line = OpenRealCallerLine(Fd("fd:", pair.door()), 1, false);
  ASSERT_NE(line, nullptr);
  std::string flood(kReceiveBufferLimit + 1000, 'x');
  std::thread caller([&] { WriteTo(pair.peer(), flood); });
  size_t total = 0;
  while (total < flood.size()) {
    RealClock().WaitForEvent({line->WaitFd()}, RealClock().MonotonicMs() + 2000, true);
    line->Pump();
    ASSERT_LE(line->received.size(), kReceiveBufferLimit);
    if (line->received.empty()) break;
    total += line->received.size();
    line->received.clear();
  }
  caller.join();
  EXPECT_EQ(total, flood.size());
}

TEST(FdLine, AHangUpSignalCountsAsCarrierLoss) {
  InstallDoorSignals();
  SocketPair pair;
  auto line = OpenRealCallerLine(Fd("fd:", pair.door()), 1, false);
  ASSERT_NE(line, nullptr);
  for (int signal : {SIGHUP, SIGTERM, SIGINT}) {
    raise(signal);
    EXPECT_FALSE(line->HasCarrier()) << signal;
    pollfd wake{SignalWakeFd(), POLLIN, 0};
    EXPECT_EQ(poll(&wake, 1, 0), 1) << signal;  // a wait begun now would end at once
    ForgetHangUpSignal();
    EXPECT_TRUE(line->HasCarrier()) << signal;
  }
}

// The port reset closes the line for two seconds: a hang-up signalled then
// must wait for the line to come back without carrier, so the door still
// ends the orderly way and writes the drop file back.
TEST(FdLine, AnInterruptIgnoredByTheHostStaysIgnored) {
  signal(SIGINT, SIG_IGN);
  InstallDoorSignals();
  raise(SIGINT);
  EXPECT_FALSE(HangUpSignalled());
  struct sigaction found {};
  sigaction(SIGINT, nullptr, &found);
  EXPECT_EQ(found.sa_handler, SIG_IGN);
  signal(SIGINT, SIG_DFL);
}

TEST(FdLine, AHangUpSignalWhileThePortIsReopenedWaitsForTheLine) {
  InstallDoorSignals();
  SocketPair pair;
  OpenRealCallerLine(Fd("fd:", pair.door()), 1, false)->Close();
  raise(SIGHUP);
  bool ended = RealClock().WaitForEvent({}, RealClock().MonotonicMs() + 10, false) == WaitEnd::hangUpWithoutLine;
  EXPECT_FALSE(ended);
  auto line = OpenRealCallerLine(Fd("fd:", pair.door()), 1, false);
  ASSERT_NE(line, nullptr);
  EXPECT_FALSE(line->HasCarrier());
  ForgetHangUpSignal();
}

TEST(TelnetFilter, TakesCommandsOutOfTheCallersBytes) {
  struct Case { std::string in, out; } cases[] = {
      {"abc", "abc"},
      {"a\xff\xff" "b", "a\xff" "b"},                      // IAC IAC is one 0xFF
      {"\xff\xfd\x01x", "x"},                                // DO ECHO
      {"\xff\xfb\x1f\xff\xfe\x22y", "y"},                    // WILL NAWS, DONT LINEMODE
      {"\xff\xfa\x1f\x00\x50\xff\xff\x00\x18\xff\xf0z"s, "z"}, // a subnegotiation, with IAC IAC inside
      {"\xff\xf1q", "q"},                                    // NOP
      {"\r\0a"s, "\ra"},                                    // CR NUL
      {"\r\nb", "\rb"},                                      // CR LF
      {"\r\r\n", "\r\r"},
      {"\n\0"s, "\n\0"s},                                   // only after a CR
  };
  for (const Case& c : cases) {
    TelnetInputState state;
    std::string out;
    TelnetFilterInput(state, c.in, out);
    EXPECT_EQ(out, c.out) << c.in;
  }
}

TEST(TelnetFilter, StateCarriesAcrossReads) {
  TelnetInputState state;
  std::string out;
  for (std::string piece : {std::string("a\xff"), std::string("\xfb"), std::string("\x01" "b\r"),
                            std::string(1, '\0'), std::string("\xff\xfa\x18"), std::string("\xff"),
                            std::string("\xf0" "c")})
    TelnetFilterInput(state, piece, out);
  EXPECT_EQ(out, "ab\rc");
  EXPECT_EQ(TelnetEscapeOutput("x\xffy\xff"), "x\xff\xffy\xff\xff");
}

TEST(TelnetLine, AsksForCharacterModeAndEscapesItsOutput) {
  SocketPair pair;
  auto line = OpenRealCallerLine(Fd("telnet:", pair.door()), 1, false);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(ReadFrom(pair.peer()), "\xff\xfb\x01\xff\xfb\x03");
  WriteTo(pair.peer(), "\xff\xfd\x01\xff\xfd\x03" "1\r\n");
  EXPECT_EQ(Receive(*line), "1\r");
  line->Send("\xff");
  EXPECT_EQ(ReadFrom(pair.peer()), "\xff\xff");
}

// The BBS did the negotiation: the door asks nothing, yet still filters and escapes.
TEST(TelnetLine, OnANegotiatedSocketSendsNoOptionOfItsOwn) {
  SocketPair pair;
  auto line = OpenRealCallerLine(Fd("telnet-negotiated:", pair.door()), 1, false);
  ASSERT_NE(line, nullptr);
  line->Send("A\xff");
  EXPECT_EQ(ReadFrom(pair.peer()), "A\xff\xff");
  WriteTo(pair.peer(), "\xff\xfb\x1f\xff\xfa\x1f\x01\x50\xff\xf0" "2\r\n");
  EXPECT_EQ(Receive(*line), "2\r");
}

TEST(StdioLine, UsesStandardInputAndOutputAndNeverClosesThem) {
  SocketPair pair;
  int savedIn = dup(STDIN_FILENO), savedOut = dup(STDOUT_FILENO);
  fflush(stdout);
  dup2(pair.door(), STDIN_FILENO);
  dup2(pair.door(), STDOUT_FILENO);
  int flagsBefore = fcntl(STDIN_FILENO, F_GETFL);
  auto line = OpenRealCallerLine("fd:99", 1, true);  // FOSSIL mode ignores the port's setting
  bool opened = line != nullptr;
  std::string got, sent;
  int flagsAfter = -1;
  if (opened) {
    WriteTo(pair.peer(), "k");
    got = Receive(*line);
    line->Send("shown");
    sent = ReadFrom(pair.peer());
    line->Close();
    flagsAfter = fcntl(STDIN_FILENO, F_GETFL);
  }
  bool stillOpen = fcntl(STDOUT_FILENO, F_GETFL) != -1;
  dup2(savedIn, STDIN_FILENO);
  dup2(savedOut, STDOUT_FILENO);
  close(savedIn);
  close(savedOut);
  ASSERT_TRUE(opened);
  EXPECT_EQ(got, "k");
  EXPECT_EQ(sent, "shown");
  EXPECT_TRUE(stillOpen);
  EXPECT_EQ(flagsAfter, flagsBefore);  // non-blocking only while the door has it
}

}  // namespace
