/*
 * Maps the 25-row screen onto a terminal of another size and renders it as printable text.
 * FitScreenToTerminal splits the terminal's rows into an optional note row, a window of the text
 * area and the status rows, and CutOffText words what the window leaves out. ScreenPrintout works
 * separately, trimming blanks with LastShownColumn and colouring with SgrOf. Both results are
 * computed from the arguments alone, with no state kept between calls.
 */
#include "terminal/terminal_view.h"

#include <algorithm>

#include "terminal/cp437.h"

namespace {

constexpr int kStatusRows = 2;
constexpr int kTextRows = kScreenRows - kStatusRows;

// The SGR parameters of a PC attribute (blink left out: a printout that
// blinks below the shell prompt would be a nuisance).
std::string SgrOf(uint8_t attribute) {
  // PC and ANSI colour numbers have the red and blue bits swapped: PC 1 is blue, ANSI 4. Attribute
  // 0x1F becomes ESC [0;1;37;44m. The leading 0 switches off bold left from the previous
  // attribute.
  constexpr char kAnsiDigitOfPc[8] = {'0', '4', '2', '6', '1', '5', '3', '7'};
  std::string sgr = "\x1b[0;";
  if (attribute & 0x08) sgr += "1;";
  sgr += std::string("3") + kAnsiDigitOfPc[attribute & 0x07] + ";4" + kAnsiDigitOfPc[(attribute >> 4) & 0x07] + "m";
  return sgr;
}

bool IsBlank(const ScreenCell& cell) {
  // The foreground does not matter on an empty cell, but a space on a coloured background is
  // visible and counts as shown.
  return (cell.character == ' ' || cell.character == 0) && (cell.attribute & 0x70) == 0;
}

int LastShownColumn(const ScreenModel& screen, int row) {
  int last = kScreenColumns;
  while (last > 0 && IsBlank(CellAt(screen, row, last))) --last;
  return last;
}

}  // namespace

namespace {

std::string Span(int first, int last) {
  return first == last ? std::to_string(first) : std::to_string(first) + "-" + std::to_string(last);
}

// "rows 1-2 and 20-23, columns 71-80 cut off", or empty when all is shown.
// Short: it must fit the narrow terminal it describes.
std::string CutOffText(int firstShown, int lastShown, int columns) {
  std::vector<std::string> spans;
  // No text row fits, as on a 3-row terminal where the note and status rows take everything.
  if (lastShown < firstShown) {
    spans.push_back(Span(1, kTextRows));
  } else {
    if (firstShown > 1) spans.push_back(Span(1, firstShown - 1));
    if (lastShown < kTextRows) spans.push_back(Span(lastShown + 1, kTextRows));
  }
  std::string cut;
  if (!spans.empty()) {
    // A span without "-" is a single row, so the wording becomes "row 1" and not "rows 1".
    bool one = spans.size() == 1 && spans[0].find('-') == std::string::npos;
    cut = (one ? "row " : "rows ") + spans[0] + (spans.size() > 1 ? " and " + spans[1] : "");
  }
  if (columns < kScreenColumns)
    cut += (cut.empty() ? "" : ", ") + std::string("columns ") + Span(columns + 1, kScreenColumns);
  return cut.empty() ? cut : cut + " cut off";
}

}  // namespace

TerminalView FitScreenToTerminal(int rows, int columns, int cursorRow, const std::string& doorNote) {
  TerminalView view;
  rows = std::max(rows, 0);
  columns = std::max(columns, 1);
  view.modelRowOfTerminalRow.assign(rows, 0);
  int statusRows = std::min(rows, kStatusRows);
  bool small = columns < kScreenColumns || rows < kScreenRows;
  // The note takes a row only when there is something to say and a row is left after the status
  // rows.
  int top = (small || !doorNote.empty()) && rows > statusRows ? 1 : 0;
  int textRows = std::min(rows - statusRows - top, kTextRows);
  int anchor = std::clamp(cursorRow, 1, kTextRows);
  // Puts the cursor's row last in the window unless row 1 already fits. With 24 rows of 80 columns
  // and the cursor on row 23, 21 text rows remain, so rows 3 to 23 show and the note reports rows
  // 1-2.
  int firstModelRow = std::max(1, anchor - textRows + 1);
  for (int i = 0; i < textRows; ++i) view.modelRowOfTerminalRow[top + i] = firstModelRow + i;
  // With one row to spare it shows row 25, which holds the caller's time left.
  for (int i = 0; i < statusRows; ++i)
    view.modelRowOfTerminalRow[top + textRows + i] = kScreenRows - statusRows + 1 + i;
  if (top == 0) return view;
  view.note = doorNote;
  std::string cut = CutOffText(firstModelRow, firstModelRow + textRows - 1, columns);
  if (small) cut = "Terminal " + std::to_string(columns) + "x" + std::to_string(rows) + (cut.empty() ? "" : ": " + cut);
  if (!cut.empty()) view.note += (view.note.empty() ? "" : "; ") + cut;
  return view;
}

std::string ScreenPrintout(const ScreenModel& screen, bool utf8, bool colours) {
  int lastRow = kScreenRows;
  while (lastRow > 0 && LastShownColumn(screen, lastRow) == 0) --lastRow;
  // The shell's prompt goes where the door's next line would have begun.
  int promptRow = std::min(screen.cursorRow + (screen.cursorCol > 1 ? 1 : 0), kScreenRows);
  // Trailing blank rows are still printed when the prompt belongs below the text.
  lastRow = std::max(lastRow, promptRow);
  std::string text;
  for (int row = 1; row <= lastRow; ++row) {
    if (row > 1) text += "\n";
    // Matches no attribute, so each row's first cell sets its colours again after the reset that
    // ended the row before.
    int previous = -1;
    for (int col = 1, last = LastShownColumn(screen, row); col <= last; ++col) {
      const ScreenCell& cell = CellAt(screen, row, col);
      if (colours && (cell.attribute & 0x7F) != previous) text += SgrOf(cell.attribute);
      previous = cell.attribute & 0x7F;
      if (utf8)
        AppendUtf8(text, UnicodeOfCp437(cell.character));
      else
        text += AsciiStandInOfCp437(cell.character);
    }
    // Resets before the line feed, so that a background colour cannot run on into the next row or
    // the shell.
    if (colours && previous >= 0) text += "\x1b[0m";
  }
  text += "\r";
  // Printing stopped on lastRow, so the cursor climbs the difference: text down to row 23 with the
  // prompt due on row 10 gives ESC [13A. Zero is left out because terminals take it as 1.
  if (lastRow > promptRow) text += "\x1b[" + std::to_string(lastRow - promptRow) + "A";
  return text;
}
