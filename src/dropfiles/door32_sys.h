// DOOR32.SYS, the 11-line drop file of today's BBS packages. It names the caller's line itself: comm type 0 local, 1 a
// serial handle, 2 a telnet socket the BBS has negotiated on, each a
// descriptor inherited from the BBS. The BBS never reads it back, so the
// door leaves it as it was.
#pragma once

struct DoorContext;

// Reads the DOOR32.SYS named by door.dropFilePath. With "/FD" the caller is
// on standard input/output whatever the comm type and handle say (type 0
// included); without it the handle
// becomes door.droppedLine, and a handle of -1 is a configuration error
// that ends the door. A missing file ends the door through LogError.
void ReadDoor32Sys(DoorContext& door);
