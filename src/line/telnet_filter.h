// Telnet on a raw caller line: the door asks for character mode without
// local echo, takes the protocol's commands out of what the caller sends
// and escapes its own 0xFF bytes. Nothing else of the protocol is spoken.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Where the input filter stands between reads.
struct TelnetInputState {
  enum Phase { kData, kCommand, kOption, kSub, kSubCommand } phase = kData;
  bool afterCr = false;  // a CR was passed on; a NUL or LF right after it is dropped
};

// IAC WILL ECHO, IAC WILL SUPPRESS-GO-AHEAD.
std::string TelnetOpening();
// Appends the caller's data bytes of `in` to `out`: commands and
// subnegotiations dropped, IAC IAC as one 0xFF, CR NUL and CR LF as one CR.
void TelnetFilterInput(TelnetInputState& state, std::string_view in, std::string& out);
// The door's bytes with every 0xFF doubled.
std::string TelnetEscapeOutput(std::string_view bytes);
