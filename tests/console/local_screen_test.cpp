/*
 * Exercises drawing that keeps the local screen and the remote caller's screen in step, and
 * drawing meant for the local one alone. The harness door holds a screen model of character and
 * attribute cells, while Sent gives the bytes that went to the caller, so a test can compare both
 * sides of one call. The fixture clears what was sent during PrepareRemoteCaller, which lets an
 * expectation cover the whole output of the call.
 */
#include "console/local_screen.h"

#include <gtest/gtest.h>

#include "console/coloured_output.h"
#include "support/door_harness.h"

namespace {

const std::string E = "\x1b";

class LocalScreenTest : public ::testing::Test {
 protected:
  DoorHarness h;
  void SetUp() override {
    h.PrepareRemoteCaller();
    h.ClearSent();
  }
};

TEST(PackColour, PacksAndUnpacksTheAttributeByte) {
  // The low four bits hold the colour, the next three the background and the top bit blinking,
  // which a foreground of 16 or more stands for: 31 on 4 is 0x80 + 0x40 + 0x0F = 0xCF.
  struct Case { int16_t fg, bg; uint8_t attribute; } cases[] = {
      {31, 4, 0xCF}, {7, 0, 0x07}, {14, 1, 0x1E}, {16, 7, 0xF0}, {12, 0, 0x0C},
  };
  for (const auto& c : cases) {
    uint8_t attribute = 0;
    PackColour(c.fg, c.bg, attribute);
    EXPECT_EQ(attribute, c.attribute) << c.fg << "/" << c.bg;
    int16_t fg = -1, bg = -1;
    UnpackColour(fg, bg, c.attribute);
    EXPECT_EQ(fg, c.fg);
    EXPECT_EQ(bg, c.bg);
  }
}

TEST_F(LocalScreenTest, BlankScreenRepaintsAs23RunsOf80Blanks) {
  ScreenImage image{};
  SaveScreenImage(h.door, image);
  // A saved cell has its attribute in the high byte and its character in the low one: 0x07 is
  // colour 7 on 0, and 0x20 a blank.
  EXPECT_EQ(image[0], 0x0720);
  RepaintFromImage(h.door, image);
  std::string expected = E + "[1;37;40m" + E + "[2J";
  for (int row = 1; row <= 23; ++row) {
    expected += E + "[" + std::to_string(row) + ";1f" + E + "[0;37;40m" + std::string(80, ' ') + E + "[0m";
    // A line break after row 23 would push the picture up a row, so none is expected there.
    if (row < 23) expected += "\r\n";
  }
  EXPECT_EQ(h.Sent(), expected);
  EXPECT_EQ(h.door.cursorRow, 23);
}

TEST_F(LocalScreenTest, RepaintKeepsColoursBlinkAndCharacterZero) {
  ScreenImage image;
  image.fill(0x0720);
  image[4] = 0x8C00;                  // row 1, column 5: character 0, blinking light red
  image[80] = 0x4E00 | '@';           // row 2, column 1: a marker stands as it is
  image[24 * 80] = 0x4E00 | 'S';      // row 25 is not repainted
  RepaintFromImage(h.door, image);
  std::string sent = h.Sent();
  // A cell in a new colour goes out alone; the run of the colour before it
  // goes first, even when that run is empty.
  const std::string white = E + "[0;37;40m", reset = E + "[0m";
  // The runs account for each column of row 1: 4 blanks, the cell at 5, one blank at 6 and 74 from
  // column 7 make 80.
  std::string expected = E + "[1;37;40m" + E + "[2J" +
                         E + "[1;1f" + white + "    " + reset +
                         E + "[1;5f" + E + "[1;31;40m" + E + "[5;31;40m" + std::string(1, '\0') + reset +
                         E + "[1;6f" + reset + E + "[1;6f" + white + " " + reset +
                         E + "[1;7f" + white + std::string(74, ' ') + reset + "\r\n" +
                         E + "[2;1f" + reset + E + "[2;1f" + E + "[1;33;41m@" + reset +
                         E + "[2;2f" + reset + E + "[2;2f" + white + " " + reset +
                         E + "[2;3f" + white + std::string(78, ' ') + reset + "\r\n";
  EXPECT_EQ(sent.substr(0, expected.size()), expected);
  EXPECT_EQ(sent.find('S'), std::string::npos);
  EXPECT_EQ(CellAt(h.door.screen, 1, 5), (ScreenCell{0, 0x8C}));
  EXPECT_EQ(CellAt(h.door.screen, 2, 1), (ScreenCell{'@', 0x4E}));
}

TEST_F(LocalScreenTest, ClearToEndOfLineOnBothScreens) {
  ShowText(h.door, std::string(30, 'x'), {.foreground = 7, .row = 5, .column = 1});
  // The cursor is moved away so that its final place, row 5 and column 10, must come from the
  // clear.
  h.door.cursorRow = 9;
  h.door.cursorCol = 3;
  h.ClearSent();
  ClearToEndOfLine(h.door, 5, 10, 1);
  EXPECT_EQ(h.Sent(), E + "[5;10f" + E + "[0m" + E + "[1;37;44m" + E + "[0K" + E + "[5;10f" + E + "[0m");
  EXPECT_EQ(h.Row(5), std::string(9, 'x') + std::string(71, ' '));
  EXPECT_EQ(CellAt(h.door.screen, 5, 10).attribute, 0x1F);
  EXPECT_EQ(h.door.cursorRow, 5);
  EXPECT_EQ(h.door.cursorCol, 10);
}

TEST_F(LocalScreenTest, ClearToEndOfLineOnRow23DoesNotScroll) {
  // Filling row 23 up to column 80 could scroll the screen, and the text on row 1 would then be
  // gone.
  ShowText(h.door, "top", {.row = 1, .column = 1});
  ClearToEndOfLine(h.door, 23, 1, 0);
  EXPECT_EQ(h.Row(1).substr(0, 3), "top");
}

TEST_F(LocalScreenTest, ClearToEndOfLineOutsideTheTextAreaDoesNothing) {
  ScreenModel before = h.door.screen;
  // Each pair lies just past an edge: row 24 is the first status row, and columns run from 1 to
  // 80.
  for (auto [row, col] : {std::pair{24, 1}, {0, 1}, {5, 0}, {5, 81}}) {
    ClearToEndOfLine(h.door, static_cast<int16_t>(row), static_cast<int16_t>(col), 0);
    EXPECT_EQ(h.Sent(), "") << row << "/" << col;
  }
  EXPECT_EQ(h.door.screen, before);
}

TEST_F(LocalScreenTest, BlockLettersDrawOnlyLocally) {
  uint8_t attribute = 0;
  PackColour(31, 4, attribute);
  BlockLetters(h.door, "ERROR!", "#", 8, 20, attribute);
  EXPECT_EQ(h.Row(8).substr(19, 16), " #####   ####   ");
  EXPECT_EQ(CellAt(h.door.screen, 8, 21), (ScreenCell{'#', 0xCF}));
  EXPECT_EQ(CellAt(h.door.screen, 8, 20), ScreenCell{});  // a clear bit leaves the cell
  EXPECT_EQ(h.Sent(), "");

  BlockLetters(h.door, "H", "", 1, 1, 0x0E);
  EXPECT_EQ(CellAt(h.door.screen, 1, 2), (ScreenCell{219, 0x0E}));
  BlockLetters(h.door, "WWWW", "*", 20, 75, 0x0E);  // cut at the edges, never wrapped
  EXPECT_EQ(h.Row(25).substr(0, 8), std::string(8, ' '));
  EXPECT_EQ(CellAt(h.door.screen, 20, 76).character, '*');
  ScreenModel before = h.door.screen;
  BlockLetters(h.door, "", "#", 1, 1, 0x0E);
  EXPECT_EQ(h.door.screen, before);
}

TEST_F(LocalScreenTest, LocalBackspaceBlanksTheCellBefore) {
  // Column 1 steps back to column 80 of the row above. At row 1, column 1 there is nowhere to go,
  // and that cell itself is blanked.
  struct Case { int row, col, wantRow, wantCol; } cases[] = {{5, 10, 5, 9}, {5, 1, 4, 80}, {1, 1, 1, 1}};
  for (const auto& c : cases) {
    ConsoleWrite(h.door.screen, std::string(80 * 5, 'x'));
    SetCursor(h.door.screen, c.row, c.col);
    // Both are outputs; 0 is no valid row or column, so a result left unset fails the checks.
    int16_t row = 0, col = 0;
    LocalBackspace(h.door, row, col);
    EXPECT_EQ(row, c.wantRow);
    EXPECT_EQ(col, c.wantCol);
    EXPECT_EQ(CellAt(h.door.screen, c.wantRow, c.wantCol).character, ' ');
    EXPECT_EQ(h.door.screen.cursorRow, c.wantRow);
    EXPECT_EQ(h.door.screen.cursorCol, c.wantCol);
  }
}

}  // namespace
