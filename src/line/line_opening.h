// Opening the caller's real line from the door's settings.
#pragma once

#include <memory>
#include <string>

#include "line/caller_line.h"

// A telnet socket on which the BBS has done the negotiation: the door
// filters and escapes as on "telnet:N" but sends no option of its own.
constexpr const char* kNegotiatedTelnetPrefix = "telnet-negotiated:";

// Opens the real line for `port` as the environment describes it:
// standard input/output when fossil is true, else HOURHOARD_COM<port>
// ("fd:N", "telnet:N", "telnet-negotiated:N" or a device path) or
// /dev/ttyS<port-1>.
// Returns null when the line cannot be opened.
std::unique_ptr<CallerLine> OpenRealCallerLine(const std::string& comValue, int port, bool fossil);
// What OpenRealCallerLine opens for these settings, named as a sysop would
// look for it: "standard input/output", "fd:3" or a device path.
std::string CallerLineName(const std::string& comValue, int port, bool fossil);
