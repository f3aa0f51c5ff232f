// DOOR32.SYS, the 11-line drop file of today's BBS packages. It names the caller's line itself: comm type 0 local, 1 a
// serial handle, 2 a telnet socket the BBS has negotiated on, each a
// descriptor inherited from the BBS. The BBS never reads it back, so the
// door leaves it as it was.
#pragma once

struct DoorContext;

// Sets how a comm-type-2 socket is spoken: "raw" (the BBS relays the caller
// and does the telnet escaping itself, as Synchronet does, which the door
// takes from line 4) or "telnet" (the caller's own telnet connection, which
// any other BBS hands over).
constexpr const char* kSocketVariable = "HOURHOARD_SOCKET";
constexpr const char* kSocketRaw = "raw";
constexpr const char* kSocketTelnet = "telnet";

// Reads the DOOR32.SYS named by door.dropFilePath. With "/FD" the caller is
// on standard input/output whatever the comm type and handle say (type 0
// included); without it the handle
// becomes door.droppedLine, and a handle of -1 is a configuration error
// that ends the door. A missing file ends the door through LogError.
void ReadDoor32Sys(DoorContext& door);
