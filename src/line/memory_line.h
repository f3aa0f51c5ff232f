// The in-memory caller line of tests: what the caller sends waits in
// `fromCaller` until the door pumps it, what the door sends collects in
// `sent`. The record outlives the CallerLine objects opened on it, so a
// port reset (close and open) keeps the same caller.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "line/caller_line.h"

// Stand-in descriptor numbers: they only tell a fake clock what the door
// waits on and must never reach a real poll(2).
constexpr int kMemoryLineFd = 1 << 20;

struct MemoryLine {
  std::string fromCaller;          // sent by the caller, not yet pumped
  std::string sent;                // everything the door sent
  std::vector<size_t> sendSizes;   // length of each Send the door made
  bool carrier = true;
  bool hangUpWakesWait = true;     // false: a modem line, whose carrier drop wakes no wait
  bool answersAnsi = true;         // replies ansiReply to ESC[6n at once
  std::string ansiReply = "\x1b[1;1R";
  int64_t hangUpAfterBytes = -1;   // the carrier drops once this many more bytes went out
  // False: the caller reads nothing, every send stalls. While it does, the
  // line's stall guard is asked once a second of `waitASecond` (which a
  // test points at its fake clock); without it a stalled send drops at once.
  bool takesOutput = true;
  std::function<void()> waitASecond;
  bool opens = true;               // false: opening the line fails
  bool open = false;               // a CallerLine is bound right now
  int openCount = 0;
  int closeCount = 0;
  int resetCount = 0;
  int lastPort = -1;
  bool lastFossil = false;
  std::string ansiProbe;           // tail of sent bytes, to see ESC[6n across sends
};

// A CallerLine bound to `memory`; null when memory.opens is false.
std::unique_ptr<CallerLine> OpenMemoryLine(MemoryLine& memory, int port, bool fossil);
