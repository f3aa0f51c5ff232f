// The PC text screen record and the BIOS-like services on it.
#include "terminal/screen_model.h"

#include <algorithm>

// Positions off the screen land on the nearest edge cell, so callers that should ignore them must
// check first. Row 25, column 80 is index 24 * 80 + 79 = 1999, the last cell.
ScreenCell& CellAt(ScreenModel& screen, int row, int col) {
  row = std::clamp(row, 1, kScreenRows);
  col = std::clamp(col, 1, kScreenColumns);
  return screen.cells[(row - 1) * kScreenColumns + (col - 1)];
}

const ScreenCell& CellAt(const ScreenModel& screen, int row, int col) {
  // Casting const away shares the clamping and index arithmetic; the other overload only finds the
  // cell and writes nothing.
  return CellAt(const_cast<ScreenModel&>(screen), row, col);
}

std::string RowText(const ScreenModel& screen, int row) {
  std::string text;
  for (int col = 1; col <= kScreenColumns; ++col) text += static_cast<char>(CellAt(screen, row, col).character);
  return text;
}

std::string ScreenText(const ScreenModel& screen) {
  std::string text;
  for (int row = 1; row <= kScreenRows; ++row) text += RowText(screen, row) + "\n";
  return text;
}

void ClampScreen(ScreenModel& screen) {
  screen.cursorRow = std::clamp(screen.cursorRow, 1, kScreenRows);
  screen.cursorCol = std::clamp(screen.cursorCol, 1, kScreenColumns);
  screen.savedRow = std::clamp(screen.savedRow, 1, kScreenRows);
  screen.savedCol = std::clamp(screen.savedCol, 1, kScreenColumns);
  screen.regionTop = std::clamp(screen.regionTop, 1, kScreenRows);
  // The top is clamped first because it is the lower bound here; std::clamp needs its lower bound
  // not above the upper one. A region given as 20 to 5 becomes the single row 20.
  screen.regionBottom = std::clamp(screen.regionBottom, screen.regionTop, kScreenRows);
  // A wrap can only be pending in column 80, so a cursor moved elsewhere drops it.
  if (screen.cursorCol != kScreenColumns) screen.wrapPending = false;
}

void BlankCells(ScreenModel& screen, int row, int firstCol, int lastCol, uint8_t attribute) {
  // Without this test CellAt would clamp the row and blank an edge row instead.
  if (row < 1 || row > kScreenRows) return;
  firstCol = std::max(firstCol, 1);
  lastCol = std::min(lastCol, kScreenColumns);
  for (int col = firstCol; col <= lastCol; ++col) CellAt(screen, row, col) = {' ', attribute};
}

// Whole rows at once: art that scrolls pays this for every line it draws.
static void ScrollRegionUp(ScreenModel& screen) {
  auto rowStart = [&](int row) { return screen.cells.begin() + (row - 1) * kScreenColumns; };
  // The rows overlap, but std::copy runs forwards and the target lies before the source. For
  // region 1 to 23, rows 2 to 23 move to 1 to 22; a one-row region copies nothing and is only
  // blanked.
  std::copy(rowStart(screen.regionTop + 1), rowStart(screen.regionBottom + 1), rowStart(screen.regionTop));
  BlankCells(screen, screen.regionBottom, 1, kScreenColumns, screen.attribute);
}

void LineFeed(ScreenModel& screen) {
  ClampScreen(screen);
  screen.wrapPending = false;
  // Only the region's bottom row scrolls. Below the region the cursor moves down as far as row 25
  // and then stays. The column is kept.
  if (screen.cursorRow == screen.regionBottom) {
    ScrollRegionUp(screen);
  } else if (screen.cursorRow < kScreenRows) {
    ++screen.cursorRow;
  }
}

void PutGlyph(ScreenModel& screen, uint8_t character, uint8_t attribute) {
  ClampScreen(screen);
  // The wrap put off by the previous glyph happens now, before the cell is chosen; LineFeed also
  // clears the flag.
  if (screen.wrapPending) {
    screen.cursorCol = 1;
    LineFeed(screen);
  }
  CellAt(screen, screen.cursorRow, screen.cursorCol) = {character, attribute};
  screen.wrapPending = screen.cursorCol == kScreenColumns;
  if (!screen.wrapPending) ++screen.cursorCol;
}

void SetCursor(ScreenModel& screen, int row, int col) {
  screen.cursorRow = row;
  screen.cursorCol = col;
  // Forgets a delayed wrap even when the target is column 80, so the next glyph is written there.
  screen.wrapPending = false;
  ClampScreen(screen);
}

void WriteCharWithAttribute(ScreenModel& screen, int row, int col, uint8_t character, uint8_t attribute) {
  // Ignores positions off the screen, which CellAt would move to an edge. The cursor stays where
  // it is.
  if (row < 1 || row > kScreenRows || col < 1 || col > kScreenColumns) return;
  CellAt(screen, row, col) = {character, attribute};
}

// The BIOS teletype acts on BEL, BS, LF and CR; any other byte is a glyph
// that keeps the attribute the cell already has.
void Teletype(ScreenModel& screen, uint8_t character) {
  ClampScreen(screen);
  switch (character) {
    // Returns at once, so a bell leaves a pending wrap in place.
    case 7: ++screen.bellCount; return;
    case 8: screen.cursorCol = std::max(screen.cursorCol - 1, 1); break;
    case 10: LineFeed(screen); break;
    case 13: screen.cursorCol = 1; break;
    default:
      // Wraps before PutGlyph would, so that the attribute is read from the cell the glyph will
      // actually occupy and not from column 80 of the old row.
      if (screen.wrapPending) {
        screen.cursorCol = 1;
        LineFeed(screen);
      }
      PutGlyph(screen, character, CellAt(screen, screen.cursorRow, screen.cursorCol).attribute);
      // Skips the reset below, which would cancel the wrap PutGlyph sets after filling column 80.
      return;
  }
  screen.wrapPending = false;
}

void SetScrollRegion(ScreenModel& screen, int top, int bottom) {
  screen.regionTop = top;
  screen.regionBottom = bottom;
  ClampScreen(screen);
}

void ClearRows(ScreenModel& screen, int firstRow, int lastRow, uint8_t attribute) {
  // Limits the range to the screen; a first row beyond the last clears nothing.
  firstRow = std::max(firstRow, 1);
  lastRow = std::min(lastRow, kScreenRows);
  for (int row = firstRow; row <= lastRow; ++row) BlankCells(screen, row, 1, kScreenColumns, attribute);
}
