// The PC text screen of the sysop's console: 80 x 25 cells of a CP437
// character and an attribute byte, a cursor and a scrolling region. It knows
// nothing of any real terminal; presenters only read it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

constexpr int kScreenColumns = 80;
constexpr int kScreenRows = 25;

struct ScreenCell {
  uint8_t character = ' ';
  uint8_t attribute = 0x07;  // bits 0-3 foreground, 4-6 background, 7 blink
  bool operator==(const ScreenCell&) const = default;
};

constexpr int kMaxAnsiParams = 16;        // later parameters are dropped
constexpr int kMaxAnsiParamValue = 9999;  // larger numbers are read as this

// State of the ANSI.SYS-style escape parser between writes.
struct AnsiParserState {
  int phase = 0;                        // 0 text, 1 after ESC, 2 inside CSI
  std::array<int, kMaxAnsiParams> params{};
  int paramCount = 0;
  bool paramStarted = false;
  bool operator==(const AnsiParserState&) const = default;
};

struct ScreenModel {
  std::array<ScreenCell, kScreenColumns * kScreenRows> cells{};
  int cursorRow = 1;        // 1-based
  int cursorCol = 1;        // 1-based
  bool wrapPending = false; // a glyph went into column 80; the next one wraps first
  int regionTop = 1;        // scrolling region, 1-based and inclusive
  int regionBottom = 23;
  uint8_t attribute = 0x07; // attribute of the next character written
  bool cursorVisible = true;
  int savedRow = 1;         // ESC [ s / ESC [ u
  int savedCol = 1;
  unsigned bellCount = 0;   // BEL characters seen; presenters sound them
  AnsiParserState parser;
  bool operator==(const ScreenModel&) const = default;
};

// Cell at a 1-based position; positions are clamped into the screen.
ScreenCell& CellAt(ScreenModel& screen, int row, int col);
const ScreenCell& CellAt(const ScreenModel& screen, int row, int col);

// The characters of one 1-based row as text (80 bytes).
std::string RowText(const ScreenModel& screen, int row);

// The whole screen as 25 rows of 80 bytes, each followed by a line feed.
std::string ScreenText(const ScreenModel& screen);

// Writes bytes "through the console device": the ANSI interpreter acts on
// escape sequences and control characters. Replies (a cursor-position
// report) are appended to *replies when it is not null.
void ConsoleWrite(ScreenModel& screen, std::string_view bytes, std::string* replies = nullptr);

// BIOS-like services that bypass the interpreter.
void SetCursor(ScreenModel& screen, int row, int col);
void WriteCharWithAttribute(ScreenModel& screen, int row, int col, uint8_t character, uint8_t attribute);
void Teletype(ScreenModel& screen, uint8_t character);  // writes at the cursor and advances
void SetScrollRegion(ScreenModel& screen, int top, int bottom);
void ClearRows(ScreenModel& screen, int firstRow, int lastRow, uint8_t attribute);

// Building blocks shared by the interpreter and the BIOS-like services.
// Brings cursor, saved cursor and region back into the screen after anyone
// changed the record.
void ClampScreen(ScreenModel& screen);
// Moves the cursor down one row; at the bottom of the scrolling region the
// region scrolls up instead (blank row in the current attribute).
void LineFeed(ScreenModel& screen);
// Puts a glyph at the cursor with `attribute` and advances. A glyph in
// column 80 leaves the cursor there; the next glyph first moves to column 1
// of the next row (scrolling at the bottom of the region). So a full row
// at the bottom of the region does not scroll until more text follows, and
// an 80-column line followed by CR LF takes one row.
void PutGlyph(ScreenModel& screen, uint8_t character, uint8_t attribute);
// Fills columns first..last of a row with blanks in `attribute`.
void BlankCells(ScreenModel& screen, int row, int firstCol, int lastCol, uint8_t attribute);
