// Placeholder until this module lands.
#include "console/serial_port.h"

void SerialOpen(DoorContext&, int16_t, int16_t&, int16_t, int16_t, int32_t, int16_t, int16_t) {}
void SerialClose(DoorContext&) {}
void SerialSend(DoorContext&, std::string_view) {}
int16_t SerialCharsWaiting(DoorContext&) { return 0; }
int16_t SerialReadChar(DoorContext&) { return 0; }
void SerialPurgeInput(DoorContext&) {}
int16_t SerialCarrierLost(DoorContext&) { return 0; }
void ArmCarrierEvent(DoorContext&, bool) {}
void DeliverCarrierEvent(DoorContext&) {}
