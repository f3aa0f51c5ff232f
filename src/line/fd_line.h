// A caller line over descriptors: standard input/output, an inherited
// socket, pipe or pty, a telnet socket or a tty device the door opened.
#pragma once

#include <memory>

#include "line/caller_line.h"

// How soon a silent TCP peer is probed, and how many unanswered probes make
// it gone: a connection that died without a reset then reads as carrier loss.
struct KeepAliveTimers {
  int idleSeconds = 60;
  int intervalSeconds = 10;
  int probes = 3;
};

struct DescriptorLineSetup {
  int readFd = -1;
  int writeFd = -1;
  bool closeOnRelease = false;  // a device the door opened itself
  bool telnet = false;          // speak the little telnet the door needs
  bool telnetNegotiated = false;  // with telnet: the BBS negotiated already, so the door asks nothing
  bool flowControl = false;     // on a tty: RTS/CTS and XON/XOFF
  KeepAliveTimers keepAlive = {};  // used only when the line is a TCP socket
};

// Longest a send waits for a peer that takes nothing before it drops the rest.
constexpr int kSendStallLimitMs = 60 * 1000;

// Null when the descriptors are not usable for reading and writing.
std::unique_ptr<CallerLine> OpenDescriptorLine(const DescriptorLineSetup& setup);
