// Placeholder until this module lands.
#include "platform/screen_model.h"

#include <algorithm>

// Rows and columns count from 1, and a position outside the screen is pulled to the nearest edge,
// so row 0 gives row 1 and the index stays on the grid. Cells lie row by row: row 2, column 1 is
// index kScreenColumns.
ScreenCell& CellAt(ScreenModel& screen, int row, int col) {
  row = std::clamp(row, 1, kScreenRows);
  col = std::clamp(col, 1, kScreenColumns);
  return screen.cells[(row - 1) * kScreenColumns + (col - 1)];
}
// The cast only lets both overloads share one clamping rule; nothing is written through it.
const ScreenCell& CellAt(const ScreenModel& screen, int row, int col) {
  return CellAt(const_cast<ScreenModel&>(screen), row, col);
}
std::string RowText(const ScreenModel& screen, int row) {
  std::string text;
  for (int col = 1; col <= kScreenColumns; ++col) text += static_cast<char>(CellAt(screen, row, col).character);
  return text;
}
void ConsoleWrite(ScreenModel&, std::string_view, std::string*) {}
void SetCursor(ScreenModel& screen, int row, int col) { screen.cursorRow = row; screen.cursorCol = col; }
void WriteCharWithAttribute(ScreenModel& screen, int row, int col, uint8_t character, uint8_t attribute) {
  CellAt(screen, row, col) = {character, attribute};
}
void Teletype(ScreenModel&, uint8_t) {}
void SetScrollRegion(ScreenModel& screen, int top, int bottom) { screen.regionTop = top; screen.regionBottom = bottom; }
void ClearRows(ScreenModel&, int, int, uint8_t) {}
