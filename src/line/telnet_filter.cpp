/*
 * Filters telnet out of the caller's input and escapes the door's output. Input runs byte by byte
 * through a phase machine whose state the caller of TelnetFilterInput keeps, so a command cut off
 * at the end of one read goes on in the next. Each connection needs its own state, used for its
 * reads in order. Option requests are swallowed without a reply.
 */
#include "line/telnet_filter.h"

namespace {

constexpr uint8_t kIac = 255;
constexpr uint8_t kDont = 254;
constexpr uint8_t kWill = 251;
constexpr uint8_t kSb = 250;
constexpr uint8_t kSe = 240;
constexpr uint8_t kEcho = 1;
constexpr uint8_t kSuppressGoAhead = 3;

// The flag is renewed with each data byte, so just one follower is lost: CR LF LF gives CR LF. A
// command between CR and LF leaves the flag alone, and the LF is still dropped.
void PassData(TelnetInputState& state, uint8_t byte, std::string& out) {
  bool follower = byte == '\0' || byte == '\n';
  bool dropped = state.afterCr && follower;
  state.afterCr = byte == '\r';
  if (!dropped) out += static_cast<char>(byte);
}

// After IAC: a doubled IAC is data, an option verb takes one more byte,
// SB opens a subnegotiation, anything else is a two-byte command.
void AfterIac(TelnetInputState& state, uint8_t byte, std::string& out) {
  if (byte == kIac) {
    state.phase = TelnetInputState::kData;
    PassData(state, byte, out);
  } else if (byte >= kWill && byte <= kDont) {
    state.phase = TelnetInputState::kOption;
  } else if (byte == kSb) {
    state.phase = TelnetInputState::kSub;
  } else {
    state.phase = TelnetInputState::kData;
  }
}

}  // namespace

std::string TelnetOpening() {
  return std::string{static_cast<char>(kIac), static_cast<char>(kWill), static_cast<char>(kEcho),
                     static_cast<char>(kIac), static_cast<char>(kWill), static_cast<char>(kSuppressGoAhead)};
}

void TelnetFilterInput(TelnetInputState& state, std::string_view in, std::string& out) {
  for (char c : in) {
    uint8_t byte = static_cast<uint8_t>(c);
    switch (state.phase) {
      case TelnetInputState::kData:
        if (byte == kIac) state.phase = TelnetInputState::kCommand;
        else PassData(state, byte, out);
        break;
      case TelnetInputState::kCommand: AfterIac(state, byte, out); break;
      // The option number is discarded whatever its value, even 255, which here starts no command.
      case TelnetInputState::kOption: state.phase = TelnetInputState::kData; break;
      case TelnetInputState::kSub:
        if (byte == kIac) state.phase = TelnetInputState::kSubCommand;
        break;
      case TelnetInputState::kSubCommand:
        // IAC SE closes it; IAC IAC is an escaped data byte inside it.
        state.phase = byte == kSe ? TelnetInputState::kData : TelnetInputState::kSub;
        break;
    }
  }
}

std::string TelnetEscapeOutput(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) {
    out += c;
    if (static_cast<uint8_t>(c) == kIac) out += c;
  }
  return out;
}
