#include "screens/ansi_file.h"

#include <cerrno>

#include "console/coloured_output.h"
#include "console/serial_port.h"
#include "console/status_line.h"
#include "door/door_context.h"
#include "door/error_log.h"
#include "door/system_services.h"
#include "door/text_cutting.h"
#include "line/caller_line.h"
#include "platform/dos_files.h"
#include "terminal/screen_model.h"

namespace {

constexpr size_t kChunkSize = 256;
// The file is read a whole number of chunks at a time and never held whole.
constexpr size_t kChunksPerRead = 256;
// The stop check comes before every chunk, but the line and the keyboard
// are asked for new input only once per write of the line (every 8 KB):
// the chunks sent after a stop key came are those of the one write under
// way, at most 8 KB, as many as if the line were asked before every chunk.
constexpr size_t kChunksPerInputLook = kHeldSendLimit / kChunkSize;

bool CallerAsksToStop(LineState& line, bool lookAtLine) {
  int16_t c = lookAtLine ? SerialReadChar(line) : SerialReadReceivedChar(line);
  return c == 'Q' || c == 'q' || c == 'X' || c == 'x' || c == ' ';
}

// Sends go out gathered while the screen is shown, and the rest is written
// however the display ends (a lost carrier unwinds through here).
struct HeldSends {
  explicit HeldSends(LineState& line) : line(line) { SerialHoldSends(line, true); }
  ~HeldSends() { SerialHoldSends(line, false); }
  LineState& line;
};

// Nothing looks at the sysop's screen while a file goes out (presenters draw
// only while the door waits), so it is brought up to date a read piece at a
// time: the interpreter is quicker on long pieces, and the sends leave in
// bursts that the caller's end takes with fewer wake-ups. However the
// display ends, a lost carrier included, what was sent is on it first.
struct ScreenCatchUp {
  ScreenCatchUp(DoorContext& door, const std::string& piece) : door(door), piece(piece) {}
  ~ScreenCatchUp() { CatchUp(); }
  void CatchUp() {
    if (shownTo > shownFrom)
      LocalConsoleWrite(door, std::string_view(piece).substr(shownFrom, shownTo - shownFrom));
    shownFrom = shownTo;
  }
  // Before the piece is read over.
  void NextPiece() {
    CatchUp();
    shownFrom = shownTo = 0;
  }
  DoorContext& door;
  const std::string& piece;
  size_t shownFrom = 0;  // the part of the piece sent but not yet on the screen
  size_t shownTo = 0;
};

}  // namespace

void ShowAnsiFile(DoorContext& door, const std::string& name, bool noAbort) {
  door.errorLocation = kAtScreenName;
  std::string path = Trimmed(name);
  if (!FileExists(path)) {
    NewLines(door, 1);
    ShowText(door, "File not found!", {.foreground = 12, .background = 0, .beep = true, .lineBreak = true, .centre = true});
    // The sysop alone reads which screen is missing, while the message stands.
    int row = door.screen.cursorRow, column = door.screen.cursorCol;
    ConsoleWrite(door.screen, FailureLine(FileFailure(ResolveDosPath(path), DosFileReadError(path))));
    SetCursor(door.screen, row, column);
    DelaySeconds(door, 2);
    return;
  }
  // The screen may draw over the status rows while it is shown.
  SetScrollRegion(door.screen, 1, kScreenRows);
  door.errorLocation = kAtShowingScreen;
  DosFileReader file(path);
  if (!file.IsOpen()) LogError(door, kErrDeviceIo, door.errorLocation, FileFailure(path, errno));
  HeldSends held(door);
  std::string piece;
  ScreenCatchUp screen(door, piece);
  for (size_t count = 0;; ++count) {
    if (count % kChunksPerRead == 0) {
      screen.NextPiece();
      if (!file.ReadPiece(piece, kChunksPerRead * kChunkSize))
        LogError(door, kErrDeviceIo, door.errorLocation, FileFailure(path, errno));
    }
    size_t offset = count % kChunksPerRead * kChunkSize;
    if (offset >= piece.size()) break;
    bool lookForInput = count % kChunksPerInputLook == 0;
    if (!door.localMode && !noAbort && CallerAsksToStop(door, lookForInput)) break;
    std::string key = lookForInput ? TakeLocalKey(door) : TakeQueuedLocalKey(door);
    if (!key.empty() && !noAbort) break;
    std::string_view chunk = std::string_view(piece).substr(offset, kChunkSize);
    screen.shownTo = offset + chunk.size();
    if (!door.localMode) SerialSend(door, chunk);
  }
  screen.CatchUp();
  SetScrollRegion(door.screen, 1, 23);
  // A screen that cleared or scrolled the whole display took the status
  // line with it: the sysop gets it back now, not at the next refresh.
  RepaintWipedStatusRows(door);
}
