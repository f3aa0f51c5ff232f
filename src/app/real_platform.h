// Wiring of the real machine into a door: clock, presenter, caller line,
// signals, environment and command line; and the one exit path.
#pragma once

#include <map>
#include <string>

struct DoorContext;

// The process environment as name and value.
std::map<std::string, std::string> ProcessEnvironment();

// Fills door.platform for this process: the real clock, the real line
// opener, the environment, the command line, the presenter chosen by where
// the sysop's terminal is, and signal handling (SIGPIPE ignored; SIGHUP,
// SIGTERM and SIGINT count as the caller's carrier going).
void PrepareRealPlatform(DoorContext& door, int argc, char** argv);

// Runs the door (StartBank) until it ends, restores the sysop's terminal
// on every way out and returns the exit code.
int RunDoor(DoorContext& door);

// True when standard error is not the caller's line, so that what is said
// there reaches the sysop (a terminal) or the BBS's log (a pipe or file).
bool StandardErrorReachesSysop(const DoorContext& door);
