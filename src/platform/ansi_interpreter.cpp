// What the DOS console device does with the bytes written to it: an
// ANSI.SYS-compatible interpreter over the screen model.
//
// Supported sequences (n, r, c are decimal parameters, empty means default):
//   ESC[nA  ESC[nB  ESC[nC  ESC[nD   cursor up, down, forward, back (default 1)
//   ESC[r;cH  ESC[r;cf               cursor position (default 1;1)
//   ESC[2J (also 0J, 1J)             erase in display; 2J homes the cursor
//   ESC[K (also 1K, 2K)              erase in line
//   ESC[n;...m                       graphics rendition: 0 1 5 7 30-37 40-47
//   ESC[s  ESC[u                     save and restore the cursor
//   ESC[6n                           device status report: ESC[r;cR is replied
// Any other final byte ends its sequence and is ignored; an ESC not followed
// by "[" shows as its glyph. Controls: BEL, BS, TAB, LF, CR; every other
// byte is a CP437 glyph. A glyph in column 80 wraps when the next glyph
// comes (see PutGlyph).
#include <algorithm>
#include <array>
#include <string>

#include "platform/screen_model.h"

namespace {

constexpr uint8_t kEsc = 27;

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

// Colours first: they are most of what art asks for.
uint8_t Rendition(uint8_t attribute, int code) {
  if (code >= 30 && code <= 37) return static_cast<uint8_t>((attribute & 0xF8) | kPcColourOfAnsi[code - 30]);
  if (code >= 40 && code <= 47) return static_cast<uint8_t>((attribute & 0x8F) | (kPcColourOfAnsi[code - 40] << 4));
  if (code == 0) return 0x07;
  if (code == 1) return attribute | 0x08;
  if (code == 5) return attribute | 0x80;
  if (code == 7) {
    uint8_t foreground = attribute & 0x07, background = (attribute >> 4) & 0x07;
    return static_cast<uint8_t>((attribute & 0x88) | (foreground << 4) | background);
  }
  return attribute;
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

void RunSequence(ScreenModel& screen, const AnsiParserState& parser, uint8_t finalByte, std::string* replies) {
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

void WriteControlOrGlyph(ScreenModel& screen, uint8_t byte) {
  switch (byte) {
    case 7: ++screen.bellCount; return;
    case 8: screen.cursorCol = std::max(screen.cursorCol - 1, 1); break;
    case 9: screen.cursorCol = std::min((screen.cursorCol - 1) / 8 * 8 + 9, kScreenColumns); break;
    case 10: LineFeed(screen); break;
    case 13: screen.cursorCol = 1; break;
    default: PutGlyph(screen, byte, screen.attribute); return;
  }
  screen.wrapPending = false;
}

// Back to text, the parser as fresh as AnsiParserState{}: parameters past
// paramCount are never written, so only those before it need clearing.
void ResetParser(AnsiParserState& parser) {
  std::fill(parser.params.begin(), parser.params.begin() + parser.paramCount, 0);
  parser.paramCount = 0;
  parser.paramStarted = false;
  parser.phase = 0;
}

// A digit or ";" of a sequence's parameters goes into `parser`; false for
// any other byte.
bool ParameterByte(AnsiParserState& parser, uint8_t byte) {
  if (byte >= '0' && byte <= '9') {
    if (!parser.paramStarted) {
      if (parser.paramCount >= kMaxAnsiParams) return true;
      parser.params[parser.paramCount++] = 0;
      parser.paramStarted = true;
    }
    int& value = parser.params[parser.paramCount - 1];
    value = std::min(value * 10 + (byte - '0'), kMaxAnsiParamValue);
    return true;
  }
  if (byte != ';') return false;
  // An empty parameter counts as 0, which every handler reads as its default.
  if (!parser.paramStarted && parser.paramCount < kMaxAnsiParams) parser.params[parser.paramCount++] = 0;
  parser.paramStarted = false;
  return true;
}

// One byte inside ESC [ ... : digits, ";" separators, a final byte.
// Returns false when the byte is not part of the sequence and must be
// taken as text (the broken sequence is dropped).
bool SequenceByte(ScreenModel& screen, uint8_t byte, std::string* replies) {
  AnsiParserState& parser = screen.parser;
  if (ParameterByte(parser, byte)) return true;
  if (byte >= 0x40 && byte <= 0x7E) {
    RunSequence(screen, parser, byte, replies);
    ResetParser(parser);
  } else if (byte < 0x20 || byte >= 0x7F) {
    ResetParser(parser);
    return false;
  }
  // Private and intermediate bytes ("?", "=", blanks) are passed over.
  return true;
}

// Bytes the console acts on rather than draws, outside a sequence.
constexpr std::array<bool, 256> kConsoleControl = [] {
  std::array<bool, 256> control{};
  for (uint8_t byte : {7, 8, 9, 10, 13, 27}) control[byte] = true;
  return control;
}();

// Where the run of glyphs that starts at `at` ends.
const char* EndOfGlyphRun(const char* at, const char* end) {
  while (at != end && !kConsoleControl[static_cast<uint8_t>(*at)]) ++at;
  return at;
}

// A run of glyphs as PutGlyph would put them one by one, a row's part at a
// time: text is most of what a screen holds.
void PutGlyphRun(ScreenModel& screen, std::string_view glyphs) {
  const uint8_t attribute = screen.attribute;  // a cell's byte may alias it, so it is read once
  while (!glyphs.empty()) {
    if (screen.wrapPending) {
      screen.cursorCol = 1;
      LineFeed(screen);
    }
    size_t room = static_cast<size_t>(kScreenColumns - screen.cursorCol + 1);
    size_t taken = std::min(glyphs.size(), room);
    ScreenCell* cell = &screen.cells[(screen.cursorRow - 1) * kScreenColumns + (screen.cursorCol - 1)];
    for (size_t i = 0; i < taken; ++i) cell[i] = {static_cast<uint8_t>(glyphs[i]), attribute};
    glyphs.remove_prefix(taken);
    screen.cursorCol += static_cast<int>(taken);
    if (screen.cursorCol > kScreenColumns) {
      screen.cursorCol = kScreenColumns;
      screen.wrapPending = true;
    }
  }
}

// A sequence of digits and ";" that lies whole in [at, end) (at is its
// ESC) runs at once, as the byte-by-byte parser would run it; the returned
// position follows it. Null, with nothing changed, for anything else: a
// sequence cut by the end of the write or holding other bytes goes the
// byte-by-byte way.
const char* RunWholeSequence(ScreenModel& screen, const char* at, const char* end, std::string* replies) {
  if (end - at < 3 || at[0] != kEsc || at[1] != '[') return nullptr;
  AnsiParserState parser;
  auto isDigit = [](uint8_t byte) { return byte >= '0' && byte <= '9'; };
  const char* next = at + 2;
  uint8_t byte = static_cast<uint8_t>(*next);
  // Each field before a ";" is a parameter, empty ones 0; the last only
  // when it has digits; those past the 16th are dropped.
  for (;;) {
    if (isDigit(byte)) {
      int value = 0;
      do {
        value = std::min(value * 10 + (byte - '0'), kMaxAnsiParamValue);
        if (++next == end) return nullptr;
        byte = static_cast<uint8_t>(*next);
      } while (isDigit(byte));
      if (parser.paramCount < kMaxAnsiParams) parser.params[parser.paramCount++] = value;
      if (byte != ';') break;
    } else if (byte == ';') {
      if (parser.paramCount < kMaxAnsiParams) parser.params[parser.paramCount++] = 0;
    } else {
      break;
    }
    if (++next == end) return nullptr;
    byte = static_cast<uint8_t>(*next);
  }
  if (byte < 0x40 || byte > 0x7E) return nullptr;
  RunSequence(screen, parser, byte, replies);
  return next + 1;
}

void InterpretByte(ScreenModel& screen, uint8_t byte, std::string* replies) {
  AnsiParserState& parser = screen.parser;
  if (parser.phase == 2) {
    if (SequenceByte(screen, byte, replies)) return;
  } else if (parser.phase == 1) {
    parser.phase = 0;
    if (byte == '[') {
      parser.phase = 2;
      return;
    }
    PutGlyph(screen, kEsc, screen.attribute);
  }
  if (byte == kEsc) {
    parser.phase = 1;
    return;
  }
  WriteControlOrGlyph(screen, byte);
}

}  // namespace

void ConsoleWrite(ScreenModel& screen, std::string_view bytes, std::string* replies) {
  ClampScreen(screen);
  const AnsiParserState& parser = screen.parser;
  bool sane = parser.phase >= 0 && parser.phase <= 2 && parser.paramCount >= 0 && parser.paramCount <= kMaxAnsiParams &&
              std::all_of(parser.params.begin(), parser.params.end(),
                          [](int value) { return value >= 0 && value <= kMaxAnsiParamValue; });
  if (!sane) screen.parser = AnsiParserState{};
  // Between bytes the record stays clamped (every sequence ends clamped),
  // so a run of text needs no checks of its own.
  const char* at = bytes.data();
  const char* end = at + bytes.size();
  while (at != end) {
    if (screen.parser.phase == 0) {
      const char* runEnd = EndOfGlyphRun(at, end);
      if (runEnd != at) {
        PutGlyphRun(screen, std::string_view(at, static_cast<size_t>(runEnd - at)));
        at = runEnd;
        continue;
      }
      if (const char* next = RunWholeSequence(screen, at, end, replies)) {
        at = next;
        continue;
      }
    }
    InterpretByte(screen, static_cast<uint8_t>(*at++), replies);
  }
  ClampScreen(screen);
}
