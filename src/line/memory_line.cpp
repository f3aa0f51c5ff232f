/*
 * Plays the caller's side of a line from a MemoryLine record. Pump moves bytes from the record to
 * the receive buffer, and Send appends to the record, where a cursor query may queue an answer for
 * the next Pump. The record is held by reference and must outlive the line.
 */
#include "line/memory_line.h"

#include <algorithm>
#include <string_view>

namespace {

class MemoryCallerLine : public CallerLine {
 public:
  explicit MemoryCallerLine(MemoryLine& memory) : memory_(memory) { memory_.open = true; }
  ~MemoryCallerLine() override { memory_.open = false; }

  int WaitFd() const override { return kMemoryLineFd; }

  void Pump() override {
    // The inner min keeps the subtraction from wrapping when the buffer already exceeds the limit;
    // bytes without room stay queued for a later Pump.
    size_t room = kReceiveBufferLimit - std::min(received.size(), kReceiveBufferLimit);
    size_t n = std::min(room, memory_.fromCaller.size());
    received.insert(received.end(), memory_.fromCaller.begin(), memory_.fromCaller.begin() + n);
    memory_.fromCaller.erase(0, n);
  }

  bool HasCarrier() override { return memory_.carrier; }
  bool HangUpWakesWait() const override { return memory_.hangUpWakesWait; }

  void Send(std::string_view bytes) override {
    memory_.sendSizes.push_back(bytes.size());
    if (!memory_.carrier) return;
    if (!memory_.takesOutput) {
      WaitWhileStalled();
      return;
    }
    size_t n = bytes.size();
    // With 10 bytes left, a send of 6 leaves 4; the next send of 6 records 4 bytes and drops the
    // carrier.
    if (memory_.hangUpAfterBytes >= 0 && static_cast<int64_t>(n) >= memory_.hangUpAfterBytes) {
      n = static_cast<size_t>(memory_.hangUpAfterBytes);
      memory_.carrier = false;
      memory_.hangUpAfterBytes = -1;
    } else if (memory_.hangUpAfterBytes >= 0) {
      memory_.hangUpAfterBytes -= static_cast<int64_t>(n);
    }
    memory_.sent.append(bytes.substr(0, n));
    AnswerAnsiProbe(bytes.substr(0, n));
  }

  void Reset() override { ++memory_.resetCount; }

  void WaitWhileStalled() {
    if (!memory_.waitASecond) return;
    // The guard is asked before each second passes. Without a guard the limit of 0 allows one
    // wait, then the send gives up at 1000.
    for (int64_t stalled = 0; memory_.carrier && !memory_.takesOutput; stalled += 1000) {
      if (!KeepWaitingOnStall(stalled, 0)) return;
      memory_.waitASecond();
    }
  }
  void Close() override { ++memory_.closeCount; }

 private:
  // A terminal answers a cursor-position query with the cursor's place.
  void AnswerAnsiProbe(std::string_view bytes) {
    static constexpr std::string_view kProbe = "\x1b[6n";
    std::string& probe = memory_.ansiProbe;
    for (char c : bytes) {
      probe += c;
      // Only the last four sent bytes are kept, enough to match a query split over several sends.
      if (probe.size() > kProbe.size()) probe.erase(0, probe.size() - kProbe.size());
      if (probe == kProbe) {
        probe.clear();
        if (memory_.answersAnsi && memory_.carrier) memory_.fromCaller += memory_.ansiReply;
      }
    }
  }

  MemoryLine& memory_;
};

}  // namespace

std::unique_ptr<CallerLine> OpenMemoryLine(MemoryLine& memory, int port, bool fossil) {
  memory.lastPort = port;
  memory.lastFossil = fossil;
  if (!memory.opens) return nullptr;
  ++memory.openCount;
  return std::make_unique<MemoryCallerLine>(memory);
}
