#include "console/serial_port.h"

#include <array>
#include <cerrno>

#include "console/coloured_output.h"
#include "core/door_context.h"
#include "core/door_exit.h"
#include "core/error_log.h"
#include "platform/caller_charset.h"
#include "core/system_services.h"
#include "platform/caller_line.h"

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

std::unique_ptr<CallerLine> OpenLine(DoorContext& door, int16_t port, bool fossil) {
  if (door.platform.openLine == nullptr) return nullptr;
  errno = 0;
  std::unique_ptr<CallerLine> line = door.platform.openLine(door, port, fossil);
  if (line) return door.callerUtf8 ? SpeakUtf8(std::move(line)) : std::move(line);
  // The caller is dropped at once; the sysop must learn which line failed and why.
  int error = errno;
  auto setting = door.platform.environment.find("HOURHOARD_COM" + std::to_string(port));
  std::string value = setting == door.platform.environment.end() ? "" : setting->second;
  std::string name = CallerLineName(door.droppedLine.empty() ? value : door.droppedLine, port, fossil);
  ReportConfigurationError(door, FileFailure(name, error == 0 ? ENODEV : error));
  return nullptr;
}

// Marks the loss; the event runs once the operation that saw it returns.
void RaiseCarrierLoss(DoorContext& door) { door.carrierEventPending = true; }

}  // namespace

void SerialOpen(DoorContext& door, int16_t port, int16_t& irqOrStatus, int16_t, int16_t, int32_t rate, int16_t,
                int16_t fossil) {
  if (port == 0) return;
  SerialClose(door);
  if (fossil == 1) {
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
  door.line->Close();
  door.line.reset();
}

void SerialSend(DoorContext& door, std::string_view bytes) {
  if (!door.line) return;
  if (door.line->HasCarrier()) door.line->Send(bytes);
  if (!door.line->HasCarrier()) RaiseCarrierLoss(door);
  DeliverCarrierEvent(door);
}

int16_t SerialCharsWaiting(DoorContext& door) {
  if (!door.line) return 0;
  door.line->Pump();
  if (!door.line->HasCarrier()) {
    RaiseCarrierLoss(door);
    DeliverCarrierEvent(door);
    return 0;
  }
  return door.line->received.empty() ? 0 : 1;
}

int16_t SerialReadChar(DoorContext& door) {
  if (!door.line) return 0;
  door.line->Pump();
  return SerialReadReceivedChar(door);
}

int16_t SerialReadReceivedChar(DoorContext& door) {
  if (!door.line || door.line->received.empty()) return 0;
  uint8_t c = door.line->received.front();
  door.line->received.pop_front();
  return c;
}

void SerialPurgeInput(DoorContext& door) {
  if (!door.line) return;
  door.line->Pump();
  door.line->received.clear();
}

void SerialHoldSends(DoorContext& door, bool hold) {
  if (door.line) door.line->HoldSends(hold);
}

int16_t SerialCarrierLost(DoorContext& door) {
  if (!door.line) return 0;
  door.line->Pump();
  return door.line->HasCarrier() ? 0 : 1;
}

void SerialSpeakUtf8(DoorContext& door) {
  if (door.callerUtf8) return;
  door.callerUtf8 = true;
  if (door.line) door.line = SpeakUtf8(std::move(door.line));
}

void OpenCallerPort(DoorContext& door) {
  if (door.fossilMode == 1) {
    door.errorLocation = 18;
    SerialOpen(door, door.comPort, door.fossilStatus, 0, 0, 0, 3, 1);
    if (door.fossilStatus != kFossilSignature) {
      ClearScreen(door, 0);
      ShowText(door, "Fossil driver not initialized!",
               {.foreground = 12, .background = 0, .blink = 1, .row = 10, .column = 1, .lineBreak = 1, .centre = 1});
      DelaySeconds(door, 5);
      DoorEnd(door, "Y");
    }
  } else {
    door.errorLocation = 19;
    SerialOpen(door, door.comPort, door.comIrq, 0, 0, 0, 3, 0);
  }
}
