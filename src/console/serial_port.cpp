#include "console/serial_port.h"

#include <array>
#include <cerrno>
#include <utility>

#include "console/coloured_output.h"
#include "console/status_line.h"
#include "door/door_context.h"
#include "door/door_exit.h"
#include "door/error_log.h"
#include "door/system_services.h"
#include "line/caller_charset.h"
#include "line/caller_line.h"
#include "line/line_opening.h"

namespace {

// Rates a FOSSIL driver can be asked for; 0 keeps what the BBS set.
constexpr std::array<int32_t, 8> kFossilRates = {0, 300, 1200, 2400, 4800, 9600, 19200, 38400};

// Stands in for a port that could not be opened: it has no carrier, so the
// door ends the orderly way instead of waiting for a caller it cannot reach.
class MissingLine : public CallerLine {
 public:
  int WaitFd() const override { return -1; }
  void Pump() override {}
  bool HasCarrier() override { return false; }
  void Send(std::string_view) override {}
  void Reset() override {}
  void Close() override {}
};

bool FossilRate(int32_t rate) {
  for (int32_t known : kFossilRates)
    if (rate == known) return true;
  return false;
}

// A caller whose program takes nothing this long is gone for the door.
constexpr int64_t kNoOutputTakenMs = 2 * 60 * 1000;

// Asked while a send waits for a caller who reads nothing: the time limits
// still hold, and two minutes of nothing taken is a lost carrier. Nothing is
// shown here; the send returns first (EndStalledSend).
bool KeepWaitingForCaller(DoorContext& door, int64_t stalledMs) {
  if (door.callerTakesNothing) return false;
  SendStall stall = stalledMs >= kNoOutputTakenMs ? SendStall::noOutputTaken
                    : TimeLimitReached(door)      ? SendStall::timeLimit
                                                  : SendStall::none;
  if (stall == SendStall::none) return true;
  door.sendStall = stall;
  door.callerTakesNothing = true;
  return false;
}

void GuardCallerStalls(DoorContext& door, CallerLine& line) {
  line.GuardStalls([&door](int64_t stalledMs) { return KeepWaitingForCaller(door, stalledMs); });
}

std::unique_ptr<CallerLine> OpenLine(DoorContext& door, int16_t port, bool fossil) {
  if (door.platform.openLine == nullptr) return nullptr;
  errno = 0;
  std::unique_ptr<CallerLine> line = door.platform.openLine(door, port, fossil);
  if (line) {
    GuardCallerStalls(door, *line);
    return door.callerUtf8 ? SpeakUtf8(std::move(line)) : std::move(line);
  }
  // The caller is dropped at once; the sysop must learn which line failed and why.
  int error = errno;
  auto setting = door.platform.environment.find("HOURHOARD_COM" + std::to_string(port));
  std::string value = setting == door.platform.environment.end() ? "" : setting->second;
  std::string name = CallerLineName(door.droppedLine.empty() ? value : door.droppedLine, port, fossil);
  ReportConfigurationError(door, FileFailure(name, error == 0 ? ENODEV : error), kLineExitCode);
  return nullptr;
}

// Marks the loss; the event runs once the operation that saw it returns.
void RaiseCarrierLoss(LineState& line) { line.carrierEventPending = true; }

// Acts on a send that was given up: the caller is lost, or his time is up.
void EndStalledSend(DoorContext& door) {
  SendStall stall = std::exchange(door.sendStall, SendStall::none);
  if (stall == SendStall::noOutputTaken) {
    NoteToSystemLog(door, "the caller took no output for two minutes: his carrier counts as lost");
    door.line->Close();
    door.line = std::make_unique<MissingLine>();
  } else if (stall == SendStall::timeLimit && door.carrierEventArmed && door.endOnTimeLimits != nullptr) {
    // Shows why (his later sends no longer wait) and ends the door.
    door.endOnTimeLimits(door);
  }
}

}  // namespace

void SerialOpen(DoorContext& door, int16_t port, int16_t& irqOrStatus, int16_t, int16_t, int32_t rate, int16_t,
                bool fossil) {
  if (port == 0) return;
  SerialClose(door);
  if (fossil) {
    if (!FossilRate(rate)) {
      irqOrStatus = 0;
      return;
    }
    door.line = OpenLine(door, port, true);
    irqOrStatus = door.line ? kFossilSignature : 0;
    return;
  }
  door.line = OpenLine(door, port, false);
  if (!door.line) door.line = std::make_unique<MissingLine>();
}

void SerialClose(DoorContext& door) {
  if (!door.line) return;
  // Whoever takes the line next finds the colours as the door's sends leave them.
  if (door.callerScreen.colourKnown && !door.callerScreen.colour.empty()) SerialSend(door, "");
  if (!door.line) return;
  door.line->Close();
  door.line.reset();
}

namespace {

void SendOnLine(DoorContext& door, std::string_view bytes) {
  if (door.line->HasCarrier()) door.line->Send(bytes);
  EndStalledSend(door);
  if (!door.line->HasCarrier()) RaiseCarrierLoss(door);
}

}  // namespace

void SerialSend(DoorContext& door, std::string_view bytes) {
  if (!door.line) return;
  CallerScreenState& screen = door.callerScreen;
  // The reset an echo held back comes first: what follows was written to
  // follow one.
  if (screen.colourKnown && !screen.colour.empty()) {
    std::string withReset = "\x1b[0m";
    withReset += bytes;
    screen = {};
    SendOnLine(door, withReset);
  } else {
    screen = {};
    SendOnLine(door, bytes);
  }
  DeliverCarrierEvent(door, door);
}

void SerialSendEcho(DoorContext& door, std::string_view bytes, const CallerScreenState& after) {
  if (!door.line) return;
  door.callerScreen = after;
  SendOnLine(door, bytes);
  DeliverCarrierEvent(door, door);
}

bool SerialCharsWaiting(DoorContext& door) {
  if (!door.line) return false;
  door.line->Pump();
  if (!door.line->HasCarrier()) {
    RaiseCarrierLoss(door);
    DeliverCarrierEvent(door, door);
    return false;
  }
  return !door.line->received.empty();
}

int16_t SerialReadChar(LineState& line) {
  if (!line.line) return 0;
  line.line->Pump();
  return SerialReadReceivedChar(line);
}

int16_t SerialReadReceivedChar(LineState& line) {
  if (!line.line || line.line->received.empty()) return 0;
  uint8_t c = line.line->received.front();
  line.line->received.pop_front();
  return c;
}

void SerialPurgeInput(LineState& line) {
  if (!line.line) return;
  line.line->Pump();
  line.line->received.clear();
}

void SerialHoldSends(LineState& line, bool hold) {
  if (line.line) line.line->HoldSends(hold);
}

bool SerialCarrierLost(LineState& line) {
  if (!line.line) return false;
  line.line->Pump();
  return !line.line->HasCarrier();
}

void SerialSpeakUtf8(DoorContext& door) {
  if (door.callerUtf8) return;
  door.callerUtf8 = true;
  if (door.line) door.line = SpeakUtf8(std::move(door.line));
}

void OpenCallerPort(DoorContext& door) {
  if (door.fossilMode) {
    door.errorLocation = kAtOpeningStandardIo;
    // A local drop file names no port; standard input/output is the line.
    int16_t port = door.localCallerOnStandardIo && door.comPort < 1 ? int16_t{1} : door.comPort;
    SerialOpen(door, port, door.fossilStatus, 0, 0, 0, 3, true);
    if (door.fossilStatus != kFossilSignature) {
      door.errorScreenShown = true;
      ClearScreen(door, 0);
      ShowText(door, "Fossil driver not initialized!",
               {.foreground = 12, .background = 0, .blink = true, .row = 10, .column = 1, .lineBreak = true, .centre = true});
      DelaySeconds(door, 5);
      DoorEnd(door, Farewell::shown, "the caller's line did not open");
    }
  } else {
    door.errorLocation = kAtOpeningCallerLine;
    SerialOpen(door, door.comPort, door.comIrq, 0, 0, 0, 3, false);
  }
}
