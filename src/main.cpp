// hourhoard CONFIG [LOCAL] [/FD] [/n]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/door_context.h"
#include "platform/process_setup.h"
#include "platform/screen_model.h"

namespace {

// HOURHOARD_SCREEN_DUMP names a file that receives the sysop's screen as it
// stood when the door ended, one row a line: a headless node's only record
// of what the sysop would have seen.
void DumpScreen(const DoorContext& door) {
  const char* path = std::getenv("HOURHOARD_SCREEN_DUMP");
  if (path == nullptr || *path == '\0') return;
  if (FILE* file = std::fopen(path, "wb")) {
    for (int row = 1; row <= kScreenRows; ++row) std::fprintf(file, "%s\n", RowText(door.screen, row).c_str());
    std::fclose(file);
  }
}

}  // namespace

int main(int argc, char** argv) {
  DoorContext door;
  PrepareRealPlatform(door, argc, argv);
  int exitCode = RunDoor(door);
  DumpScreen(door);
  return exitCode;
}
