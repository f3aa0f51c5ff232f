/*
 * Feeds console output to a screen model and checks the cells, cursor, attribute and replies that
 * come of it. Rows and columns count from 1, on a screen of 25 rows by 80 columns. ConsoleWrite
 * keeps its parser state in the model, so an escape sequence may span several calls, and a clean
 * start takes a new model. The direct services, such as WriteCharWithAttribute and Teletype,
 * change the same model and also serve to place cells that console output must leave alone.
 */
#include "terminal/screen_model.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// RowText gives all 80 cells of a row, so a shorter expected text needs its blanks to compare
// equal.
std::string Padded(std::string text) {
  text.resize(kScreenColumns, ' ');
  return text;
}

// A fresh screen with the door's region; each case pushes its bytes.
class ScreenTest : public ::testing::Test {
 protected:
  ScreenModel screen;
  std::string replies;
  void Push(std::string_view bytes) { ConsoleWrite(screen, bytes, &replies); }
};

struct ScreenCase {
  const char* name;
  std::string bytes;
  // Both count from 1. Column 80 can also mean a full row whose wrap is still waiting for the next
  // glyph.
  int cursorRow, cursorCol;
  int row;           // row whose text is checked
  std::string text;  // its expected text, padded with blanks
};

// The eightieth glyph leaves the cursor in column 80, and only another glyph moves it to the next
// row; that is why 80 columns and CR LF take one row, not two. Missing and zero parameters count
// as one. In the A B C D case the row goes 10, 8, 11 and the column 10, 14, 9, so X lands in
// column 9 and the cursor ends in 10. Moves clamp to the whole screen, not to the scroll region,
// and so reach row 25.
TEST_F(ScreenTest, BytesPushedGiveCursorAndRowText) {
  const ScreenCase cases[] = {
      {"plain text", "Hello", 1, 6, 1, "Hello"},
      {"CR LF", "ab\r\ncd", 2, 3, 2, "cd"},
      {"LF keeps the column", "ab\ncd", 2, 5, 2, "  cd"},
      {"BS stops at column 1", "\b\bab\b\b\bX", 1, 2, 1, "Xb"},
      {"TAB to the next stop", "a\tb", 1, 10, 1, "a       b"},
      {"BEL is not shown", "a\ab", 1, 3, 1, "ab"},
      {"controls are glyphs", std::string("\x01\x0c\x00\xdb", 4), 1, 5, 1, std::string("\x01\x0c\x00\xdb", 4)},
      {"H positions", "\x1b[5;10HX", 5, 11, 5, "         X"},
      {"f positions", "\x1b[3;2fY", 3, 3, 3, " Y"},
      {"H alone homes", "abc\x1b[HZ", 1, 2, 1, "Zbc"},
      {"empty row parameter", "\x1b[;4HQ", 1, 5, 1, "   Q"},
      {"A B C D", "\x1b[10;10H\x1b[2A\x1b[3B\x1b[4C\x1b[5DX", 11, 10, 11, "        X"},
      {"zero counts as one", "\x1b[5;5H\x1b[0A\x1b[0DX", 4, 5, 4, "   X"},
      {"2J clears and homes", "abc\x1b[5;5H\x1b[2J", 1, 1, 1, ""},
      {"K erases to end of line", "abcdef\x1b[1;3H\x1b[K", 1, 3, 1, "ab"},
      {"1K erases to the cursor", "abcdef\x1b[1;3H\x1b[1K", 1, 3, 1, "   def"},
      {"s and u", "\x1b[4;4H\x1b[s\x1b[9;9H\x1b[uX", 4, 5, 4, "   X"},
      {"ESC without [ is a glyph", "\x1bx", 1, 3, 1, "\x1bx"},
      {"unknown final byte ignored", "\x1b[5zA\x1b[?25lB", 1, 3, 1, "AB"},
      {"control breaks a sequence", "\x1b[5\rAB", 1, 3, 1, "AB"},
      {"80 columns wait in column 80", std::string(80, 'x'), 1, 80, 1, std::string(80, 'x')},
      {"80 columns and CR LF take one row", std::string(80, 'x') + "\r\ny", 2, 2, 2, "y"},
      {"81st glyph on the next row", std::string(80, 'x') + "y", 2, 2, 2, "y"},
      {"absurd position clamps", "\x1b[99999;99999HX", 25, 80, 25, std::string(79, ' ') + "X"},
      {"absurd moves clamp", "\x1b[99999A\x1b[99999D\x1b[99999B\x1b[99999CX", 25, 80, 25, std::string(79, ' ') + "X"},
      {"twenty parameters", "\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;18;19;20HX", 1, 3, 1, " X"},
      {"endless digits", "\x1b[" + std::string(5000, '9') + "HX", 25, 2, 25, "X"},
  };
  for (const ScreenCase& c : cases) {
    // Cursor, attribute, pending wrap and parser state would otherwise carry over from one case to
    // the next.
    screen = ScreenModel{};
    Push(c.bytes);
    EXPECT_EQ(screen.cursorRow, c.cursorRow) << c.name;
    EXPECT_EQ(screen.cursorCol, c.cursorCol) << c.name;
    EXPECT_EQ(RowText(screen, c.row), Padded(c.text)) << c.name;
  }
}

// The cuts fall after ESC, after the bracket and between the parameters. Row 1 must hold just
// "ab", which shows that no piece of the sequence was printed as glyphs.
TEST_F(ScreenTest, SequenceSplitAcrossWritesResumes) {
  Push("ab\x1b");
  Push("[");
  Push("3;");
  Push("7H*");
  EXPECT_EQ(RowText(screen, 3), Padded("      *"));
  EXPECT_EQ(RowText(screen, 1), Padded("ab"));
}

// The low three bits are the foreground, 0x08 is bright, the next three bits the background and
// 0x80 blink. ANSI colour numbers are turned into PC ones, where blue is 1 and red is 4: 1;31;40
// gives 4 + 8 = 0x0C. Without a 0 a sequence adds to what is set, so 5;31;40 after it gives 0x8C.
// A 7 swaps the colours, here 0x32 to 0x23.
TEST_F(ScreenTest, GraphicsRenditionBuildsTheAttributeByte) {
  struct Case { const char* bytes; uint8_t attribute; } cases[] = {
      {"\x1b[0;37;40m", 0x07}, {"\x1b[1;31;40m", 0x0C}, {"\x1b[0;34;47m", 0x71}, {"\x1b[1;33;41m", 0x4E},
      {"\x1b[1;31;40m\x1b[5;31;40m", 0x8C}, {"\x1b[5;36;40m", 0x83}, {"\x1b[1;37;44m", 0x1F},
      {"\x1b[0;32;46m\x1b[7m", 0x23}, {"\x1b[1;31m\x1b[m", 0x07}, {"\x1b[1;99;255m", 0x0F},
  };
  for (const auto& c : cases) {
    screen = ScreenModel{};
    Push(c.bytes);
    Push("x");
    // Adding 1 skips the escape byte, so a failure message does not change the colours of the
    // terminal it is printed on.
    EXPECT_EQ(screen.attribute, c.attribute) << c.bytes + 1;
    EXPECT_EQ(CellAt(screen, 1, 1).attribute, c.attribute) << c.bytes + 1;
  }
}

// Erased cells take the attribute in force at the time of the erase. 2J also reaches rows 24 and
// 25 below the scroll region, and the later K recolours just columns 70 to 80 of row 3.
TEST_F(ScreenTest, ErasingUsesTheCurrentColours) {
  Push("\x1b[1;37;44m\x1b[2J");
  for (int row : {1, 23, 25}) EXPECT_EQ(CellAt(screen, row, 80), (ScreenCell{' ', 0x1F})) << row;
  Push("\x1b[0;37;41m\x1b[3;70H\x1b[K");
  EXPECT_EQ(CellAt(screen, 3, 69).attribute, 0x1F);
  EXPECT_EQ(CellAt(screen, 3, 70).attribute, 0x47);
  EXPECT_EQ(CellAt(screen, 3, 80).attribute, 0x47);
  EXPECT_EQ(CellAt(screen, 4, 1).attribute, 0x1F);
}

TEST_F(ScreenTest, LineFeedScrollsOnlyTheRegion) {
  // Row 24 lies below the region of rows 1 to 23, so this cell must stay where it is when the
  // region scrolls.
  WriteCharWithAttribute(screen, 24, 1, 'S', 0x70);
  Push("top\x1b[23;1Hbottom\r\nnew");
  // The line feed in row 23 moved the region up by one: "bottom" went to row 22 and "top" was
  // pushed off row 1.
  EXPECT_EQ(RowText(screen, 22), Padded("bottom"));
  EXPECT_EQ(RowText(screen, 23), Padded("new"));
  EXPECT_EQ(RowText(screen, 1), Padded(""));
  EXPECT_EQ(RowText(screen, 24), Padded("S"));
  EXPECT_EQ(screen.cursorRow, 23);

  // With the region widened to the whole screen, a line feed in row 25 does move the S, from row
  // 24 to row 23.
  SetScrollRegion(screen, 1, 25);
  Push("\x1b[25;1H\n");
  EXPECT_EQ(RowText(screen, 23), Padded("S"));
}

TEST_F(ScreenTest, FullLastRowOfTheRegionScrollsOnlyWhenMoreFollows) {
  Push("\x1b[22;1Hup\x1b[23;1H" + std::string(80, '='));
  EXPECT_EQ(RowText(screen, 22), Padded("up"));
  EXPECT_EQ(RowText(screen, 23), Padded(std::string(80, '=')));
  // This glyph carries out the waiting wrap: the region scrolls first, then the glyph lands in
  // column 1 of row 23.
  Push("+");
  EXPECT_EQ(RowText(screen, 22), Padded(std::string(80, '=')));
  EXPECT_EQ(RowText(screen, 23), Padded("+"));
  EXPECT_EQ(screen.cursorRow, 23);
  EXPECT_EQ(screen.cursorCol, 2);

  Push("\x1b[1;1H" + std::string(80, '-') + "\x1b[5;5H*");  // a move drops the pending wrap
  EXPECT_EQ(RowText(screen, 5), Padded("    *"));
  EXPECT_EQ(RowText(screen, 2), Padded(""));
}

// The fields are set directly to values out of range, and ConsoleWrite has to bring them into
// range before it uses them. Row -100 becomes 1 and two line feeds lead to row 3; column 500
// becomes 80, where X leaves a wrap waiting.
TEST_F(ScreenTest, RegionAndCursorAreClampedFromAnyState) {
  screen.regionTop = 40;
  screen.regionBottom = -3;
  screen.cursorRow = -100;
  screen.cursorCol = 500;
  screen.parser.phase = 7;
  Push("\n\nX");
  EXPECT_GE(screen.regionTop, 1);
  EXPECT_LE(screen.regionBottom, kScreenRows);
  EXPECT_LE(screen.regionTop, screen.regionBottom);
  EXPECT_EQ(screen.cursorRow, 3);
  EXPECT_EQ(screen.cursorCol, 80);
  // The top clamps from 30 to 25, and a bottom above the top is raised to it.
  SetScrollRegion(screen, 30, 2);
  EXPECT_EQ(screen.regionTop, 25);
  EXPECT_EQ(screen.regionBottom, 25);
}

// An unfinished sequence follows each byte, so the next byte meets the parser in the middle of its
// parameters. The parameters go up to 255 * 37 = 9435, far beyond the last row and column.
TEST_F(ScreenTest, EveryByteValueIsSafe) {
  std::string all;
  for (int round = 0; round < 3; ++round)
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b), all += "\x1b[" + std::to_string(b * 37) + ";";
  Push(all);
  EXPECT_GE(screen.cursorRow, 1);
  EXPECT_LE(screen.cursorCol, kScreenColumns);
}

TEST_F(ScreenTest, CursorPositionReportIsReplied) {
  // The report gives the row first and counts from 1. The 5n adds nothing to the replies.
  Push("\x1b[7;12H\x1b[6n\x1b[5n");
  EXPECT_EQ(replies, "\x1b[7;12R");
  ConsoleWrite(screen, "\x1b[6n");  // no reply wanted: nothing to write to
}

TEST_F(ScreenTest, ScreenTextKeepsEveryCellOfEveryRow) {
  WriteCharWithAttribute(screen, 24, 5, '\0', 0x70);
  WriteCharWithAttribute(screen, 24, 6, 'Z', 0x70);
  std::string text = ScreenText(screen);
  ASSERT_EQ(text.size(), static_cast<size_t>(kScreenRows * (kScreenColumns + 1)));
  // A row takes 81 characters, its 80 cells and a newline, so row 24 starts at 23 * 81. The
  // explicit length of 6 keeps the zero byte inside the expected string.
  EXPECT_EQ(text.substr(23 * 81, 81), std::string("    \0Z", 6) + std::string(74, ' ') + "\n");
}

// A direct write outside the screen is dropped, not clamped: a clamped (0, 1) would have painted
// cell (1, 1), which must still be fresh. SetCursor and ClearRows do clamp.
TEST_F(ScreenTest, BiosServicesStayInsideTheScreen) {
  WriteCharWithAttribute(screen, 0, 1, 'X', 0x4E);
  WriteCharWithAttribute(screen, 26, 81, 'X', 0x4E);
  WriteCharWithAttribute(screen, 25, 80, 'Z', 0x4E);
  EXPECT_EQ(CellAt(screen, 25, 80), (ScreenCell{'Z', 0x4E}));
  EXPECT_EQ(CellAt(screen, 1, 1), ScreenCell{});

  SetCursor(screen, 3, 80);
  // Teletype changes the character and keeps the attribute the cell already has. T therefore shows
  // in 0x1E, while U wraps to row 4 and takes the 0x07 found there.
  CellAt(screen, 3, 80).attribute = 0x1E;
  Teletype(screen, 'T');
  EXPECT_EQ(CellAt(screen, 3, 80), (ScreenCell{'T', 0x1E}));
  Teletype(screen, 'U');
  EXPECT_EQ(CellAt(screen, 4, 1), (ScreenCell{'U', 0x07}));
  Teletype(screen, 7);
  EXPECT_EQ(screen.bellCount, 1u);

  // Rows -5 to 2 are cut to rows 1 and 2, so row 3 keeps its colours.
  ClearRows(screen, -5, 2, 0x70);
  EXPECT_EQ(CellAt(screen, 2, 40).attribute, 0x70);
  EXPECT_EQ(CellAt(screen, 3, 40).attribute, 0x07);
  SetCursor(screen, 99, -4);
  EXPECT_EQ(screen.cursorRow, 25);
  EXPECT_EQ(screen.cursorCol, 1);
}

}  // namespace
