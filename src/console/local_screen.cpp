// Helpers around the local PC text screen: clearing to the end of a row on
// both screens, screen images, block letters, the local backspace, colours.
#include "console/local_screen.h"

#include "console/colour_codes.h"
#include "console/coloured_output.h"
#include "console/serial_port.h"
#include "door/door_context.h"
#include "door/error_log.h"
#include "terminal/block_font.h"

void ClearToEndOfLine(DoorContext& door, int16_t row, int16_t column, int16_t background) {
  // Row 24 and below are refused along with other positions off the text area, before
  // errorLocation is touched.
  if (row < 1 || row > 23 || column < 1 || column > 80) return;
  door.errorLocation = kAtClearToEndOfLine;
  // The colour goes first because many terminals fill erased cells with the background in force.
  std::string clear = ColourSequence(door, 15, background) + "\x1b[0K";
  // No line break after it here: at row 23 it would scroll the local text
  // area, and the cursor is put back below anyway.
  SetCursor(door.screen, row, column);
  LocalConsoleWrite(door, clear);
  // The erase works from wherever the cursor stands, so an empty text moves the caller's cursor
  // there before the raw bytes go out.
  if (!door.localMode) {
    ShowText(door, "", {.row = row, .column = column});
    SerialSend(door, clear);
  }
  ShowText(door, "", {.row = door.cursorRow, .column = door.cursorCol});
  SetCursor(door.screen, door.cursorRow, door.cursorCol);
}

// Cells keep their storage order; 'A' (65) with attribute 1Eh becomes 1E41h.
void SaveScreenImage(const ScreenState& local, ScreenImage& image) {
  for (size_t i = 0; i < image.size(); ++i) {
    const ScreenCell& cell = local.screen.cells[i];
    image[i] = static_cast<uint16_t>(cell.character | cell.attribute << 8);
  }
}

namespace {

struct RunColour {
  int16_t foreground = 0;
  int16_t background = 0;
  bool blink = false;
  bool operator==(const RunColour&) const = default;
};

// UnpackColour reports blinking as 16 added to the foreground; here that becomes a flag. Attribute
// 9Eh unpacks to 30 on 1 and ends as 14 on 1, blinking.
RunColour CellColour(uint16_t cell) {
  RunColour colour;
  UnpackColour(colour.foreground, colour.background, static_cast<uint8_t>(cell >> 8));
  if (colour.foreground > 15) {
    colour.foreground = static_cast<int16_t>(colour.foreground - 16);
    colour.blink = true;
  }
  return colour;
}

void SendRun(DoorContext& door, const std::string& run, const RunColour& colour, bool lineBreak) {
  ShowText(door, run, {.foreground = colour.foreground, .background = colour.background, .blink = colour.blink,
                       .lineBreak = lineBreak});
}

}  // namespace

// Rows 1-23 go out as runs of one colour; marker characters on the saved
// screen are sent as they stand.
void RepaintFromImage(DoorContext& door, const ScreenImage& image) {
  ClearScreen(door, 0);
  RunColour previous;
  UnpackColour(previous.foreground, previous.background, static_cast<uint8_t>(image[0] >> 8));
  std::string run;
  for (int row = 1; row <= 23; ++row) {
    for (int col = 1; col <= kScreenColumns; ++col) {
      uint16_t cell = image[(row - 1) * kScreenColumns + (col - 1)];
      RunColour colour = CellColour(cell);
      char character = static_cast<char>(cell & 0xFF);
      // At a colour change the run so far goes out in the old colour and the new character alone
      // in its own; the next run starts after it. Cells AAABBC are sent as "AAA", "B", "B", "C".
      if (colour == previous) {
        run += character;
      } else {
        SendRun(door, run, previous, 0);
        SendRun(door, std::string(1, character), colour, 0);
        run.clear();
      }
      previous = colour;
    }
    // Sent even when the run is empty, since it carries the line break; row 23 gets none, which
    // would scroll the picture.
    SendRun(door, run, previous, row < 23 ? 1 : 0);
    run.clear();
  }
}

// Each letter takes 8 rows and 8 columns, so from column 1 the second starts at 9; a letter that
// would start past column 80 ends the text. Clear font bits leave the cell beneath as it was.
void BlockLetters(ScreenState& local, const std::string& text, const std::string& fill, int16_t row, int16_t column,
                  uint8_t attribute) {
  uint8_t fillCharacter = fill.empty() ? 219 : static_cast<uint8_t>(fill[0]);
  int left = column;
  for (char c : text) {
    if (left > kScreenColumns) break;
    std::array<uint8_t, 8> glyph = BlockFontGlyph(static_cast<uint8_t>(c));
    for (int line = 0; line < 8; ++line)
      for (int bit = 0; bit < 8; ++bit)
        if (glyph[line] & (0x80 >> bit)) WriteCharWithAttribute(local.screen, row + line, left + bit, fillCharacter, attribute);
    left += 8;
  }
}

// `row` and `column` are results only: the step starts from the screen's own cursor. Writing the
// blank moves that cursor on, hence the second SetCursor.
void LocalBackspace(ScreenState& local, int16_t& row, int16_t& column) {
  ScreenModel& screen = local.screen;
  int r = screen.cursorRow, c = screen.cursorCol;
  StepBackOneCell(r, c);
  SetCursor(screen, r, c);
  Teletype(screen, ' ');
  SetCursor(screen, r, c);
  row = static_cast<int16_t>(r);
  column = static_cast<int16_t>(c);
}

void StepBackOneCell(int& row, int& column) {
  if (column > 1) {
    --column;
  } else if (row > 1) {
    --row;
    column = kScreenColumns;
  }
}

// Foreground bit 16 becomes the blink bit 80h: 30 on 1 packs to 9Eh. Backgrounds 8-15 set the same
// bit, so 9 unpacks as background 1 with 16 added to the foreground.
void PackColour(int16_t foreground, int16_t background, uint8_t& attribute) {
  attribute = static_cast<uint8_t>(((foreground & 16) * 8) | ((background & 15) * 16) | (foreground & 15));
}

void UnpackColour(int16_t& foreground, int16_t& background, uint8_t attribute) {
  foreground = static_cast<int16_t>((attribute & 15) + ((attribute & 0x80) ? 16 : 0));
  background = static_cast<int16_t>((attribute / 16) & 7);
}
