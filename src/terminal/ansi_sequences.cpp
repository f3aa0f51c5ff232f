// What each sequence does to the screen model once the interpreter has
// read it whole (see ansi_interpreter.cpp for which ones there are).
#include "terminal/ansi_sequences.h"

#include <algorithm>
#include <string>

namespace {

struct Sequence {
  ScreenModel& screen;
  const AnsiParserState& parser;
  std::string* replies;

  // Parameter i; missing or empty parameters read as `fallback`.
  int Param(int i, int fallback) const {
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
  if (mode == 2) {
    ClearRows(screen, 1, kScreenRows, screen.attribute);
    screen.cursorRow = 1;
    screen.cursorCol = 1;
  } else if (mode == 0) {
    BlankCells(screen, screen.cursorRow, screen.cursorCol, kScreenColumns, screen.attribute);
    ClearRows(screen, screen.cursorRow + 1, kScreenRows, screen.attribute);
  } else if (mode == 1) {
    ClearRows(screen, 1, screen.cursorRow - 1, screen.attribute);
    BlankCells(screen, screen.cursorRow, 1, screen.cursorCol, screen.attribute);
  }
}

// ESC[nK
void EraseInLine(Sequence& s) {
  ScreenModel& screen = s.screen;
  int mode = s.Param(0, 0);
  int first = mode == 0 ? screen.cursorCol : 1;
  int last = mode == 1 ? screen.cursorCol : kScreenColumns;
  if (mode <= 2) BlankCells(screen, screen.cursorRow, first, last, screen.attribute);
}

// ANSI colour order (black red green yellow blue magenta cyan white) to PC order.
constexpr uint8_t kPcColourOfAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};




uint8_t Rendition(uint8_t attribute, int code) {
  if (code == kReverseVideo) {
    uint8_t foreground = attribute & 0x07, background = (attribute >> 4) & 0x07;
    return static_cast<uint8_t>((attribute & 0x88) | (foreground << 4) | background);
  }
  RenditionMasks masks = MasksOfRendition(code);
  return static_cast<uint8_t>((attribute & masks.keep) | masks.set);
}

// ESC[n;...m
void SetGraphicsRendition(Sequence& s) {
  int count = std::max(s.parser.paramCount, 1);
  for (int i = 0; i < count; ++i) s.screen.attribute = Rendition(s.screen.attribute, s.Param(i, 0));
}

// ESC[s
void SaveCursor(Sequence& s) {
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
  if (s.Param(0, 0) != 6 || s.replies == nullptr) return;
  *s.replies += "\x1b[" + std::to_string(s.screen.cursorRow) + ";" + std::to_string(s.screen.cursorCol) + "R";
}

// A sequence moves the cursor and nothing else the record clamps (the
// saved cursor is a copy of a clamped one), so only the cursor is checked.
void ClampCursor(ScreenModel& screen) {
  screen.cursorRow = std::clamp(screen.cursorRow, 1, kScreenRows);
  screen.cursorCol = std::clamp(screen.cursorCol, 1, kScreenColumns);
  if (screen.cursorCol != kScreenColumns) screen.wrapPending = false;
}

}  // namespace

// Colours first: they are most of what art asks for.
RenditionMasks MasksOfRendition(int code) {
  if (code >= 30 && code <= 37) return {0xF8, kPcColourOfAnsi[code - 30]};
  if (code >= 40 && code <= 47) return {0x8F, static_cast<uint8_t>(kPcColourOfAnsi[code - 40] << 4)};
  if (code == 0) return {0x00, 0x07};
  if (code == 1) return {0xFF, 0x08};
  if (code == 5) return {0xFF, 0x80};
  return {};
}

void RunAnsiSequence(ScreenModel& screen, const AnsiParserState& parser, uint8_t finalByte, std::string* replies) {
  Sequence s{screen, parser, replies};
  // Colours and cursor positions are nearly all that art holds.
  if (finalByte == 'm') {
    SetGraphicsRendition(s);
    return;
  }
  switch (finalByte) {
    case 'A': CursorUp(s); break;
    case 'B': CursorDown(s); break;
    case 'C': CursorForward(s); break;
    case 'D': CursorBack(s); break;
    case 'H': case 'f': CursorPosition(s); break;
    case 'J': EraseInDisplay(s); break;
    case 'K': EraseInLine(s); break;
    case 's': SaveCursor(s); break;
    case 'u': RestoreCursor(s); break;
    case 'n': DeviceStatusReport(s); break;
    default: break;
  }
  if (finalByte != 'n') screen.wrapPending = false;
  ClampCursor(screen);
}
