/*
 * Interprets a byte stream with ANSI sequences and applies it to a ScreenModel. InterpretByte
 * sends each byte either to SequenceByte, which gathers parameters, or to WriteControlOrGlyph,
 * which draws and moves the cursor. On a final byte RunSequence picks the handler, then clamps the
 * screen, so handlers may push the cursor out of range. All state, the half-read sequence
 * included, lives in the model, so a sequence may be split over two writes.
 */
#include "support/reference_console.h"

#include <algorithm>
#include <string>

namespace {

// Rows and columns count from 1, so row 2, column 3 is index kScreenColumns + 2. Positions off the
// screen land on the nearest edge cell instead of outside the array.
ScreenCell& OldCellAt(ScreenModel& screen, int row, int col) {
  row = std::clamp(row, 1, kScreenRows);
  col = std::clamp(col, 1, kScreenColumns);
  return screen.cells[(row - 1) * kScreenColumns + (col - 1)];
}

void OldClampScreen(ScreenModel& screen) {
  screen.cursorRow = std::clamp(screen.cursorRow, 1, kScreenRows);
  screen.cursorCol = std::clamp(screen.cursorCol, 1, kScreenColumns);
  screen.savedRow = std::clamp(screen.savedRow, 1, kScreenRows);
  screen.savedCol = std::clamp(screen.savedCol, 1, kScreenColumns);
  screen.regionTop = std::clamp(screen.regionTop, 1, kScreenRows);
  // Uses the regionTop clamped just above as its lower limit, so the bottom never ends up over the
  // top.
  screen.regionBottom = std::clamp(screen.regionBottom, screen.regionTop, kScreenRows);
  // A pending wrap has meaning only while the cursor sits in the last column.
  if (screen.cursorCol != kScreenColumns) screen.wrapPending = false;
}

void OldBlankCells(ScreenModel& screen, int row, int firstCol, int lastCol, uint8_t attribute) {
  // Without this check, OldCellAt would clamp a row off the screen to an edge row and blank that
  // one. A first column beyond the last simply blanks nothing.
  if (row < 1 || row > kScreenRows) return;
  firstCol = std::max(firstCol, 1);
  lastCol = std::min(lastCol, kScreenColumns);
  for (int col = firstCol; col <= lastCol; ++col) OldCellAt(screen, row, col) = {' ', attribute};
}

void OldScrollRegionUp(ScreenModel& screen) {
  // Goes from top to bottom, so each row is copied up before it is overwritten itself.
  for (int row = screen.regionTop; row < screen.regionBottom; ++row)
    for (int col = 1; col <= kScreenColumns; ++col) OldCellAt(screen, row, col) = OldCellAt(screen, row + 1, col);
  OldBlankCells(screen, screen.regionBottom, 1, kScreenColumns, screen.attribute);
}

void OldLineFeed(ScreenModel& screen) {
  OldClampScreen(screen);
  screen.wrapPending = false;
  // Scrolls only on the region's bottom row. Below the region the cursor moves down to the last
  // screen row and then stays there. The column never changes here.
  if (screen.cursorRow == screen.regionBottom) {
    OldScrollRegionUp(screen);
  } else if (screen.cursorRow < kScreenRows) {
    ++screen.cursorRow;
  }
}

void OldPutGlyph(ScreenModel& screen, uint8_t character, uint8_t attribute) {
  OldClampScreen(screen);
  // The wrap is delayed: a glyph in the last column leaves the cursor there, and only the next
  // glyph moves to a new line. A full row therefore causes no scroll by itself.
  if (screen.wrapPending) {
    screen.cursorCol = 1;
    OldLineFeed(screen);
  }
  OldCellAt(screen, screen.cursorRow, screen.cursorCol) = {character, attribute};
  screen.wrapPending = screen.cursorCol == kScreenColumns;
  if (!screen.wrapPending) ++screen.cursorCol;
}

void OldClearRows(ScreenModel& screen, int firstRow, int lastRow, uint8_t attribute) {
  // A range turned inside out clears nothing, which EraseInDisplay relies on when the cursor is in
  // the first or last row.
  firstRow = std::max(firstRow, 1);
  lastRow = std::min(lastRow, kScreenRows);
  for (int row = firstRow; row <= lastRow; ++row) OldBlankCells(screen, row, 1, kScreenColumns, attribute);
}

constexpr uint8_t kEsc = 27;

// Borrows the screen and its parser for one handler call; replies may be null when nobody wants
// answers.
struct Sequence {
  ScreenModel& screen;
  const AnsiParserState& parser;
  std::string* replies;

  // Parameter i; missing or empty parameters read as `fallback`.
  int Param(int i, int fallback) const {
    // Only parameters past the count get the fallback. An empty one before a separator was stored
    // as 0, so ESC[;5H reads 0 and 5, and Count turns the 0 into row 1.
    if (i >= parser.paramCount) return fallback;
    return parser.params[i];
  }
  // Cursor motions treat 0 like the default of 1.
  int Count(int i) const { return std::max(Param(i, 1), 1); }
};

// ESC[nA
void CursorUp(Sequence& s) { s.screen.cursorRow -= s.Count(0); }
// ESC[nB
void CursorDown(Sequence& s) { s.screen.cursorRow += s.Count(0); }
// ESC[nC
void CursorForward(Sequence& s) { s.screen.cursorCol += s.Count(0); }
// ESC[nD
void CursorBack(Sequence& s) { s.screen.cursorCol -= s.Count(0); }

// ESC[r;cH and ESC[r;cf
void CursorPosition(Sequence& s) {
  s.screen.cursorRow = s.Count(0);
  s.screen.cursorCol = s.Count(1);
}

// ESC[nJ
void EraseInDisplay(Sequence& s) {
  ScreenModel& screen = s.screen;
  int mode = s.Param(0, 0);
  // Mode 2 also moves the cursor home, while modes 0 and 1 leave it in place and include its cell.
  // Other modes do nothing.
  if (mode == 2) {
    OldClearRows(screen, 1, kScreenRows, screen.attribute);
    screen.cursorRow = 1;
    screen.cursorCol = 1;
  } else if (mode == 0) {
    OldBlankCells(screen, screen.cursorRow, screen.cursorCol, kScreenColumns, screen.attribute);
    OldClearRows(screen, screen.cursorRow + 1, kScreenRows, screen.attribute);
  } else if (mode == 1) {
    OldClearRows(screen, 1, screen.cursorRow - 1, screen.attribute);
    OldBlankCells(screen, screen.cursorRow, 1, screen.cursorCol, screen.attribute);
  }
}

// ESC[nK
void EraseInLine(Sequence& s) {
  ScreenModel& screen = s.screen;
  int mode = s.Param(0, 0);
  // Mode 0 blanks from the cursor to the end, 1 from the start through the cursor, and 2 the whole
  // row. The cursor doesn't move.
  int first = mode == 0 ? screen.cursorCol : 1;
  int last = mode == 1 ? screen.cursorCol : kScreenColumns;
  if (mode <= 2) OldBlankCells(screen, screen.cursorRow, first, last, screen.attribute);
}

// ANSI colour order (black red green yellow blue magenta cyan white) to PC order.
constexpr uint8_t kPcColourOfAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The attribute holds the foreground in bits 0-2, bright in bit 3, the background in bits 4-6 and
// blink in bit 7. From 0x07, the codes 1, 33 and 44 give 0x0F, 0x0E and 0x1E.
uint8_t Rendition(uint8_t attribute, int code) {
  if (code == 0) return 0x07;
  if (code == 1) return attribute | 0x08;
  if (code == 5) return attribute | 0x80;
  if (code == 7) {
    uint8_t foreground = attribute & 0x07, background = (attribute >> 4) & 0x07;
    // Swaps the two colours but leaves bright and blink where they are: 0x1F becomes 0x79. A
    // second 7 swaps them back.
    return static_cast<uint8_t>((attribute & 0x88) | (foreground << 4) | background);
  }
  if (code >= 30 && code <= 37) return static_cast<uint8_t>((attribute & 0xF8) | kPcColourOfAnsi[code - 30]);
  if (code >= 40 && code <= 47) return static_cast<uint8_t>((attribute & 0x8F) | (kPcColourOfAnsi[code - 40] << 4));
  return attribute;
}

// ESC[n;...m
void SetGraphicsRendition(Sequence& s) {
  // ESC[m has no parameters but must still run once, with code 0, to reset the attribute.
  int count = std::max(s.parser.paramCount, 1);
  for (int i = 0; i < count; ++i) s.screen.attribute = Rendition(s.screen.attribute, s.Param(i, 0));
}

// ESC[s
void SaveCursor(Sequence& s) {
  // Only the position is saved; the attribute is not part of it.
  s.screen.savedRow = s.screen.cursorRow;
  s.screen.savedCol = s.screen.cursorCol;
}

// ESC[u
void RestoreCursor(Sequence& s) {
  s.screen.cursorRow = s.screen.savedRow;
  s.screen.cursorCol = s.screen.savedCol;
}

// ESC[6n
void DeviceStatusReport(Sequence& s) {
  // The answer is appended, so several requests in one write give several reports in order.
  if (s.Param(0, 0) != 6 || s.replies == nullptr) return;
  *s.replies += "\x1b[" + std::to_string(s.screen.cursorRow) + ";" + std::to_string(s.screen.cursorCol) + "R";
}

void RunSequence(ScreenModel& screen, uint8_t finalByte, std::string* replies) {
  Sequence s{screen, screen.parser, replies};
  switch (finalByte) {
    case 'A': CursorUp(s); break;
    case 'B': CursorDown(s); break;
    case 'C': CursorForward(s); break;
    case 'D': CursorBack(s); break;
    case 'H': case 'f': CursorPosition(s); break;
    case 'J': EraseInDisplay(s); break;
    case 'K': EraseInLine(s); break;
    case 'm': SetGraphicsRendition(s); break;
    case 's': SaveCursor(s); break;
    case 'u': RestoreCursor(s); break;
    case 'n': DeviceStatusReport(s); break;
    default: break;
  }
  // Colour changes and position requests don't move the cursor, so a wrap waiting after the last
  // column must survive them. Any other final byte cancels it, even an unknown one.
  if (finalByte != 'm' && finalByte != 'n') screen.wrapPending = false;
  // Brings the cursor back after the handlers' unchecked sums: five up from row 3 gives -2, which
  // becomes row 1.
  OldClampScreen(screen);
}

void WriteControlOrGlyph(ScreenModel& screen, uint8_t byte) {
  switch (byte) {
    // The bell returns early and so leaves a pending wrap alone, unlike the other control codes
    // here.
    case 7: ++screen.bellCount; return;
    case 8: screen.cursorCol = std::max(screen.cursorCol - 1, 1); break;
    // Tab stops are columns 9, 17 and so on: columns 1 to 8 go to 9, and column 9 goes to 17.
    // Nothing is drawn on the way.
    case 9: screen.cursorCol = std::min((screen.cursorCol - 1) / 8 * 8 + 9, kScreenColumns); break;
    case 10: OldLineFeed(screen); break;
    case 13: screen.cursorCol = 1; break;
    default: OldPutGlyph(screen, byte, screen.attribute); return;
  }
  screen.wrapPending = false;
}

void StartSequence(AnsiParserState& parser) {
  parser = AnsiParserState{};
  // Phase 0 is plain text, 1 follows an ESC and 2 is inside the brackets.
  parser.phase = 2;
}

// One byte inside ESC [ ... : digits, ";" separators, a final byte.
// Returns false when the byte is not part of the sequence and must be
// taken as text (the broken sequence is dropped).
bool SequenceByte(ScreenModel& screen, uint8_t byte, std::string* replies) {
  AnsiParserState& parser = screen.parser;
  if (byte >= '0' && byte <= '9') {
    if (!parser.paramStarted) {
      // Digits of surplus parameters are swallowed, so the sequence still runs with those that
      // fit.
      if (parser.paramCount >= kMaxAnsiParams) return true;
      parser.params[parser.paramCount++] = 0;
      parser.paramStarted = true;
    }
    int& value = parser.params[parser.paramCount - 1];
    // Capped after every digit, so a long run of digits can't keep growing the value.
    value = std::min(value * 10 + (byte - '0'), kMaxAnsiParamValue);
  } else if (byte == ';') {
    // An empty parameter counts as 0, which every handler reads as its default.
    if (!parser.paramStarted && parser.paramCount < kMaxAnsiParams) parser.params[parser.paramCount++] = 0;
    // The next digit opens a new parameter. "1;;3" is stored as 1, 0, 3, while the separator at
    // the end of "5;" adds none.
    parser.paramStarted = false;
  } else if (byte >= 0x40 && byte <= 0x7E) {
    // The handler reads the live parser state, so the reset has to come after it.
    RunSequence(screen, byte, replies);
    parser = AnsiParserState{};
  } else if (byte < 0x20 || byte >= 0x7F) {
    parser = AnsiParserState{};
    // The caller goes on with this same byte, so an ESC that breaks a sequence starts a new one,
    // and a line feed still takes effect.
    return false;
  }
  // Private and intermediate bytes ("?", "=", blanks) are passed over.
  return true;
}

void InterpretByte(ScreenModel& screen, uint8_t byte, std::string* replies) {
  AnsiParserState& parser = screen.parser;
  if (parser.phase == 2) {
    if (SequenceByte(screen, byte, replies)) return;
  } else if (parser.phase == 1) {
    parser = AnsiParserState{};
    if (byte == '[') {
      StartSequence(parser);
      return;
    }
    // An ESC without a bracket is drawn as a glyph, and the byte after it is then handled
    // normally. ESC ESC [ thus draws one glyph and opens a sequence.
    OldPutGlyph(screen, kEsc, screen.attribute);
  }
  if (byte == kEsc) {
    parser.phase = 1;
    return;
  }
  WriteControlOrGlyph(screen, byte);
}

}  // namespace

void ReferenceConsoleWrite(ScreenModel& screen, std::string_view bytes, std::string* replies) {
  // The caller may hand in a model with any values, so positions are brought into range before a
  // cell is touched.
  OldClampScreen(screen);
  const AnsiParserState& parser = screen.parser;
  bool sane = parser.phase >= 0 && parser.phase <= 2 && parser.paramCount >= 0 && parser.paramCount <= kMaxAnsiParams &&
              std::all_of(parser.params.begin(), parser.params.end(),
                          [](int value) { return value >= 0 && value <= kMaxAnsiParamValue; });
  // A parser state out of range is dropped as a whole, since paramCount is used as an index into
  // params.
  if (!sane) screen.parser = AnsiParserState{};
  // The cast keeps bytes from 128 up positive where char is signed, so they are drawn as glyphs.
  for (char c : bytes) InterpretByte(screen, static_cast<uint8_t>(c), replies);
  OldClampScreen(screen);
}
