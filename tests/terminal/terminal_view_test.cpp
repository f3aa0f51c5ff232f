#include "terminal/terminal_view.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Terminal rows 1..n of a view as the screen rows they show, 0 for none.
std::vector<int> Rows(int first, int last) {
  std::vector<int> rows;
  for (int row = first; row <= last; ++row) rows.push_back(row);
  return rows;
}

std::vector<int> Join(std::vector<int> a, const std::vector<int>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(FitScreenToTerminal, KeepsTheStatusRowsOnAnyTerminal) {
  struct Case {
    const char* name;
    int rows, columns, cursorRow;
    std::vector<int> shown;
    bool note;
  } cases[] = {
      {"80x25 shows the screen as it is", 25, 80, 5, Rows(1, 25), false},
      {"100x30 puts it top left", 30, 100, 5, Join(Rows(1, 25), {0, 0, 0, 0, 0}), false},
      {"80x24 with the cursor at the top drops row 23", 24, 80, 3, Join(Rows(1, 22), {24, 25}), false},
      {"80x24 with the cursor on row 23 drops row 1", 24, 80, 23, Rows(2, 25), false},
      {"80x10 follows the cursor", 10, 80, 12, Join(Rows(5, 12), {24, 25}), false},
      {"80x24 with the cursor in the status rows", 24, 80, 25, Rows(2, 25), false},
      {"two rows are the status rows", 2, 80, 1, {24, 25}, false},
      {"one row is the time left", 1, 80, 1, {25}, false},
      {"no rows", 0, 80, 1, {}, false},
      {"60x25 says what is cut off", 25, 60, 1, Join({0}, Join(Rows(1, 22), {24, 25})), true},
      {"60x26 loses no row for the note", 26, 60, 1, Join({0}, Rows(1, 25)), true},
  };
  for (const Case& c : cases) {
    TerminalView view = FitScreenToTerminal(c.rows, c.columns, c.cursorRow);
    EXPECT_EQ(view.modelRowOfTerminalRow, c.shown) << c.name;
    EXPECT_EQ(!view.note.empty(), c.note) << c.name;
  }
  EXPECT_EQ(FitScreenToTerminal(25, 60, 1).note, "Terminal 60x25 cuts off the door's 80x25 screen");
}

ScreenModel ScreenWith(int row, int col, const std::string& text, uint8_t attribute = 0x07) {
  ScreenModel screen;
  for (size_t i = 0; i < text.size(); ++i)
    WriteCharWithAttribute(screen, row, col + static_cast<int>(i), static_cast<uint8_t>(text[i]), attribute);
  return screen;
}

TEST(ScreenPrintout, LeavesOutTrailingBlanksAndBlankRowsBelowAndEndsAtTheCursor) {
  ScreenModel screen = ScreenWith(2, 3, "Bye");
  WriteCharWithAttribute(screen, 24, 1, 'S', 0x70);
  SetCursor(screen, 3, 1);
  EXPECT_EQ(ScreenPrintout(screen, true, false), "\n  Bye" + std::string(22, '\n') + "S\r\x1b[21A");
  ScreenModel after = ScreenWith(2, 3, "Bye");
  SetCursor(after, 2, 6);
  EXPECT_EQ(ScreenPrintout(after, true, false), "\n  Bye\n\r");
  ScreenModel below = ScreenWith(2, 3, "Bye");
  SetCursor(below, 4, 3);
  EXPECT_EQ(ScreenPrintout(below, true, false), "\n  Bye\n\n\n\r");
  EXPECT_EQ(ScreenPrintout(ScreenModel{}, true, false), "\r");
}

TEST(ScreenPrintout, DrawsTheArtInUtf8OrInAsciiStandIns) {
  ScreenModel screen = ScreenWith(1, 1, "\xC9\xCD\xBB\xDB");
  EXPECT_EQ(ScreenPrintout(screen, true, false), "\u2554\u2550\u2557\u2588\r");
  EXPECT_EQ(ScreenPrintout(screen, false, false), "+=+#\r");
}

// A status row in black on white keeps its trailing cells: they are not
// blank on the screen, they are the white bar.
TEST(ScreenPrintout, GivesThePcColours) {
  ScreenModel screen = ScreenWith(1, 1, "A");
  WriteCharWithAttribute(screen, 1, 2, 'B', 0x4E);  // yellow on red
  WriteCharWithAttribute(screen, 1, 3, ' ', 0x70);  // black on white
  EXPECT_EQ(ScreenPrintout(screen, true, true),
            "\x1b[0;37;40mA\x1b[0;1;33;41mB\x1b[0;30;47m \x1b[0m\r");
}

}  // namespace
