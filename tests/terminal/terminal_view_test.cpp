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

// A terminal smaller than the door's screen, or a presenter's note, takes
// the top row for a line that says what is not shown.
TEST(FitScreenToTerminal, KeepsTheStatusRowsOnAnyTerminalAndSaysWhatIsCutOff) {
  const std::string off = "Local display off";
  struct Case {
    const char* name;
    int rows, columns, cursorRow;
    std::string doorNote;
    // One entry for each terminal row from the top. A 0 stands for the note's line or for a row
    // below the screen's last.
    std::vector<int> shown;
    std::string note;
  } cases[] = {
      {"80x25 shows the screen as it is", 25, 80, 5, "", Rows(1, 25), ""},
      {"100x30 puts it top left", 30, 100, 5, "", Join(Rows(1, 25), {0, 0, 0, 0, 0}), ""},
      {"80x24 with the cursor at the top", 24, 80, 3, "", Join({0}, Join(Rows(1, 21), {24, 25})),
       "Terminal 80x24: rows 22-23 cut off"},
      {"80x24 with the cursor on row 23", 24, 80, 23, "", Join({0}, Rows(3, 25)),
       "Terminal 80x24: rows 1-2 cut off"},
      {"70x20 follows the cursor", 20, 70, 12, "", Join({0}, Join(Rows(1, 17), {24, 25})),
       "Terminal 70x20: rows 18-23, columns 71-80 cut off"},
      {"80x10 in the middle", 10, 80, 12, "", Join({0}, Join(Rows(6, 12), {24, 25})),
       "Terminal 80x10: rows 1-5 and 13-23 cut off"},
      {"80x24 with the cursor in the status rows", 24, 80, 25, "", Join({0}, Rows(3, 25)),
       "Terminal 80x24: rows 1-2 cut off"},
      {"three rows: the note and the status rows", 3, 80, 5, "", {0, 24, 25},
       "Terminal 80x3: rows 1-23 cut off"},
      {"two rows are the status rows", 2, 80, 1, "", {24, 25}, ""},
      {"one row is the time left", 1, 80, 1, "", {25}, ""},
      {"no rows", 0, 80, 1, "", {}, ""},
      {"60x26 loses no row for the note", 26, 60, 1, "", Join({0}, Rows(1, 25)),
       "Terminal 60x26: columns 61-80 cut off"},
      {"80x25 with a note loses a row", 25, 80, 5, off, Join({0}, Join(Rows(1, 22), {24, 25})),
       off + "; row 23 cut off"},
      {"80x26 has room for the note", 26, 80, 5, off, Join({0}, Rows(1, 25)), off},
      {"a note on a small terminal", 24, 70, 23, off, Join({0}, Rows(3, 25)),
       off + "; Terminal 70x24: rows 1-2, columns 71-80 cut off"},
  };
  // The status rows 24 and 25 have first claim, and 25 wins when there is just one row. Three rows
  // are needed before a note fits. What remains is a window on rows 1 to 23 that moves down only
  // as far as the cursor needs: 10 terminal rows less the note and two status rows leave 7, so a
  // cursor in row 12 shows rows 6 to 12.
  for (const Case& c : cases) {
    TerminalView view = FitScreenToTerminal(c.rows, c.columns, c.cursorRow, c.doorNote);
    EXPECT_EQ(view.modelRowOfTerminalRow, c.shown) << c.name;
    EXPECT_EQ(view.note, c.note) << c.name;
  }
}

ScreenModel ScreenWith(int row, int col, const std::string& text, uint8_t attribute = 0x07) {
  ScreenModel screen;
  // The cast keeps code page bytes above 127 from turning negative where char is signed.
  for (size_t i = 0; i < text.size(); ++i)
    WriteCharWithAttribute(screen, row, col + static_cast<int>(i), static_cast<uint8_t>(text[i]), attribute);
  return screen;
}

TEST(ScreenPrintout, LeavesOutTrailingBlanksAndBlankRowsBelowAndEndsAtTheCursor) {
  ScreenModel screen = ScreenWith(2, 3, "Bye");
  WriteCharWithAttribute(screen, 24, 1, 'S', 0x70);
  SetCursor(screen, 3, 1);
  // From row 2, 22 newlines lead to the S in row 24, and 24 - 3 = 21 rows up lead back to the
  // cursor's row.
  EXPECT_EQ(ScreenPrintout(screen, true, false), "\n  Bye" + std::string(22, '\n') + "S\r\x1b[21A");
  ScreenModel after = ScreenWith(2, 3, "Bye");
  SetCursor(after, 2, 6);
  // A cursor past column 1 ends the printout on the row below it, so later output does not
  // overwrite its line. Here that is row 3; for the cursor in row 4 further down it is row 5,
  // three newlines after "Bye".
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
  // Each change of attribute starts with a 0, or the bright of one cell would carry over to the
  // next. 0x4E is bright 6 on 4, hence 1;33;41. The last reset keeps the colours away from what
  // the terminal prints afterwards.
  EXPECT_EQ(ScreenPrintout(screen, true, true),
            "\x1b[0;37;40mA\x1b[0;1;33;41mB\x1b[0;30;47m \x1b[0m\r");
}

}  // namespace
