/*
 * Plays a screen file to the local display and the caller in small chunks, looking for a stop key
 * before each one. The scroll region is opened to the full screen for the playback and set back to
 * rows 1 to 23 at the end, also after a stop.
 */
#include "core/ansi_file.h"

#include <cerrno>

#include "console/coloured_output.h"
#include "console/serial_port.h"
#include "core/door_context.h"
#include "core/text_cutting.h"
#include "core/error_log.h"
#include "core/system_services.h"
#include "platform/dos_files.h"
#include "platform/screen_model.h"

namespace {

constexpr size_t kChunkSize = 256;

// SerialReadChar gives 0 when nothing waits, so this never holds up the playback. Other characters
// are consumed and dropped.
bool CallerAsksToStop(DoorContext& door) {
  int16_t c = SerialReadChar(door);
  return c == 'Q' || c == 'q' || c == 'X' || c == 'x' || c == ' ';
}

}  // namespace

void ShowAnsiFile(DoorContext& door, const std::string& name, int16_t noAbort) {
  door.errorLocation = 1110;
  std::string path = Trimmed(name);
  if (!FileExists(path)) {
    NewLines(door, 1);
    ShowText(door, "File not found!", {.foreground = 12, .background = 0, .beep = 1, .lineBreak = 1, .centre = 1});
    // The sysop alone reads which screen is missing, while the message stands.
    if (door.localEcho == -1) {
      int row = door.screen.cursorRow, column = door.screen.cursorCol;
      ConsoleWrite(door.screen, FailureLine(FileFailure(ResolveDosPath(path), DosFileReadError(path))));
      SetCursor(door.screen, row, column);
    }
    DelaySeconds(door, 2);
    return;
  }
  // The screen may draw over the status rows while it is shown.
  SetScrollRegion(door.screen, 1, kScreenRows);
  door.errorLocation = 1120;
  std::optional<std::string> bytes = ReadDosFile(path);
  if (!bytes) LogError(door, kErrDeviceIo, door.errorLocation, FileFailure(path, EIO));
  for (size_t position = 0; position < bytes->size();) {
    // A 600-byte file goes out as 256, 256 and 88 bytes, so a stop takes effect only between
    // chunks.
    if (door.localMode == 0 && noAbort == 0 && CallerAsksToStop(door)) break;
    // The local key is taken even when noAbort forbids stopping.
    std::string key = TakeLocalKey(door);
    if (!key.empty() && noAbort == 0) break;
    std::string chunk = bytes->substr(position, kChunkSize);
    position += chunk.size();
    if (door.localEcho == -1) LocalConsoleWrite(door, chunk);
    if (door.localMode == 0) SerialSend(door, chunk);
  }
  SetScrollRegion(door.screen, 1, 23);
}
