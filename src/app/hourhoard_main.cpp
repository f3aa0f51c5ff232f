// hourhoard CONFIG [LOCAL] [/FD] [/n]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/door_context.h"
#include "app/real_platform.h"
#include "platform/screen_model.h"

namespace {

// HOURHOARD_SCREEN_DUMP names a file that receives the sysop's screen as it
// stood when the door ended, one row a line: a headless node's only record
// of what the sysop would have seen.
void DumpScreen(const DoorContext& door) {
  const char* path = std::getenv("HOURHOARD_SCREEN_DUMP");
  if (path == nullptr || *path == '\0') return;
  if (FILE* file = std::fopen(path, "wb")) {
    // Every byte of every row: a cell may hold character 0.
    std::string text = ScreenText(door.screen);
    std::fwrite(text.data(), 1, text.size(), file);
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
