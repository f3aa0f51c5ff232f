// What the sysop's screen shows of a failure the door cannot go on from.
#pragma once

struct CallEnd;
struct DoorContext;
struct ScreenState;

// The local screen of a fatal message: cleared, a bell, "ERROR!" in block
// letters at row 8, the cursor left at row 20, column 20 for the message.
void ShowErrorBanner(ScreenState& local);

// Carries out a logged error's end: the error and its cause on the local
// screen, the system log, two seconds (or a key) to read it, then LINTEL.ERR.
void ShowLoggedError(DoorContext& door, const CallEnd& end);
