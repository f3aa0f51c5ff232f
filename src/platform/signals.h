// The process's signals: SIGPIPE never kills the door; SIGHUP, SIGTERM and
// SIGINT are remembered and count as the caller's line going, so the door
// ends the orderly way and the drop file is still written back.
#pragma once

// Ignores SIGPIPE and catches SIGHUP, SIGTERM and SIGINT; safe to call again.
void InstallDoorSignals();
// True once SIGHUP, SIGTERM or SIGINT arrived.
bool HangUpSignalled();
// Descriptor that becomes readable when such a signal arrives, so a wait
// begun just before it still ends; -1 before InstallDoorSignals.
int SignalWakeFd();
// Empties the wake descriptor after a wait saw it; true when it held a
// wake that no wait had taken yet.
bool DrainSignalWake();
// Forgets an arrived signal (tests only).
void ForgetHangUpSignal();

// Whether a real caller line was ever open. A hang-up signal in a door that
// never had a line (LOCAL) ends it from its next wait; once a line was open,
// the line (re-opened after a port reset) reports it.
void NoteRealLineOpened();
bool RealLineEverOpened();
