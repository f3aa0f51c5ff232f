// A loopback TCP port nothing listens on now, for a test's own server.
#pragma once

int FreeLoopbackPort();
