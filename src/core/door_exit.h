// The one way the program ends: DoorEnd, LogError and the fatal start-up
// paths throw DoorEnded, which main (or a test) catches.
#pragma once

struct DoorContext;

struct DoorEnded {
  int exitCode = 0;
};

// Closes the door's files, shows the local screen one last time and unwinds
// to main with the exit code.
[[noreturn]] void EndProgram(DoorContext& door, int exitCode);
