// hourhoard CONFIG [LOCAL] [/FD] [/n]
#include <string>

#include "core/door_context.h"
#include "core/door_exit.h"
#include "platform/process_setup.h"

int main(int argc, char** argv) {
  DoorContext door;
  PrepareRealPlatform(door, argc, argv);
  int exitCode = RunDoor(door);
  return exitCode;
}
