// The screens bundled in demo/: each must fit the door's text area without
// scrolling, and every text the bank writes over it must land on the colour
// the picture was drawn for there.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <iterator>
#include <string>

#include "terminal/screen_model.h"

namespace {

std::string DemoFile(const std::string& name) {
  std::ifstream in(std::string(HOURHOARD_SOURCE_DIR) + "/demo/" + name, std::ios::binary);
  EXPECT_TRUE(in) << "demo/" << name << " is missing";
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The screen as the caller's terminal and the sysop's console are left after
// the door cleared them and sent the file; the text area is rows 1 to
// regionBottom (the whole screen while the door shows a file, 23 otherwise).
ScreenModel Shown(const std::string& file, int regionBottom) {
  ScreenModel screen;
  SetScrollRegion(screen, 1, regionBottom);
  ConsoleWrite(screen, "\x1b[1;37;40m\x1b[2J\x1b[1;1H");
  ConsoleWrite(screen, file);
  return screen;
}

int Background(const ScreenCell& cell) { return (cell.attribute >> 4) & 7; }

const char* const kScreens[] = {"title.ans", "main.ans", "bkgrnd.ans", "help.ans", "safe.ans"};

TEST(DemoScreens, StayInRowsOneToTwentyTwoWithoutScrolling) {
  for (const char* name : kScreens) {
    SCOPED_TRACE(name);
    const std::string file = DemoFile(name);
    ASSERT_FALSE(file.empty());
    const ScreenModel whole = Shown(file, 25);
    // A file that scrolls inside rows 1-23 (a line end after row 23, a glyph
    // in its last column) draws a different picture than on the whole screen.
    EXPECT_EQ(whole.cells, Shown(file, 23).cells);
    EXPECT_LE(whole.cursorRow, 23);
    // Row 23 is the door's prompt line; 24 and 25 are the sysop's status rows.
    for (int row = 23; row <= 25; ++row)
      for (int col = 1; col <= kScreenColumns; ++col) {
        const ScreenCell& cell = CellAt(whole, row, col);
        EXPECT_TRUE(cell.character == ' ' && Background(cell) == 0) << "row " << row << ", column " << col;
      }
  }
}

// Plain CP437 text, cursor addresses and colours only: what every ANSI
// terminal of a caller understands. No control character either: a BEL or a
// Ctrl-Z in a picture would ring or end the file on some terminals.
TEST(DemoScreens, UseOnlyCursorAddressesAndColours) {
  for (const char* name : kScreens) {
    SCOPED_TRACE(name);
    const std::string file = DemoFile(name);
    for (size_t i = 0; i < file.size(); ++i) {
      const auto byte = static_cast<unsigned char>(file[i]);
      if (byte == 0x1b) {
        size_t end = i + 1;
        ASSERT_TRUE(end < file.size() && file[end] == '[') << "at byte " << i;
        ++end;
        while (end < file.size() && (isdigit(static_cast<unsigned char>(file[end])) || file[end] == ';')) ++end;
        ASSERT_TRUE(end < file.size() && (file[end] == 'm' || file[end] == 'H')) << "at byte " << i;
        i = end;
      } else {
        EXPECT_TRUE(byte >= 0x20 && byte != 0x7f) << "byte " << int(byte) << " at " << i;
      }
    }
  }
}

struct Area {
  const char* file;
  const char* what;  // the bank's text that lands there
  int row, firstCol, lastCol;
  int background;
};

TEST(DemoScreens, HaveTheBackgroundTheBankWritesOn) {
  const Area areas[] = {
      {"title.ans", "version", 16, 30, 50, 7},
      {"main.ans", "version", 7, 33, 47, 7},
      {"main.ans", "statistics heading", 17, 21, 56, 7},
      {"main.ans", "savings", 18, 21, 56, 7},
      {"main.ans", "loan", 19, 21, 56, 7},
      {"bkgrnd.ans", "greeting", 5, 20, 61, 7},
      {"bkgrnd.ans", "door title", 8, 30, 50, 7},
      {"bkgrnd.ans", "version", 9, 30, 50, 7},
      {"bkgrnd.ans", "limit label", 9, 22, 50, 7},
      {"bkgrnd.ans", "limit", 9, 53, 57, 0},
      {"bkgrnd.ans", "balance label", 11, 22, 50, 7},
      {"bkgrnd.ans", "balance", 11, 53, 57, 0},
      {"bkgrnd.ans", "safe win message", 12, 24, 51, 7},
      {"bkgrnd.ans", "time left label", 13, 22, 50, 7},
      {"bkgrnd.ans", "time left", 13, 53, 57, 0},
      {"bkgrnd.ans", "safe payout", 14, 24, 51, 7},
      {"bkgrnd.ans", "rate label", 15, 22, 50, 7},
      {"bkgrnd.ans", "rate", 15, 53, 57, 0},
      {"bkgrnd.ans", "question, security level", 17, 22, 59, 7},
      {"bkgrnd.ans", "maximum deposit", 18, 22, 41, 7},
      {"bkgrnd.ans", "amount typed", 18, 42, 49, 0},
      {"bkgrnd.ans", "maximum loan", 19, 22, 56, 7},
      {"safe.ans", "safe heading", 2, 28, 50, 0},
      {"safe.ans", "winner", 8, 20, 60, 7},
      {"safe.ans", "win date", 9, 20, 60, 7},
      {"safe.ans", "jackpot", 19, 21, 59, 7},
      {"safe.ans", "digit prompts", 21, 19, 59, 0},
      {"help.ans", "nothing: kept free above the prompt", 22, 1, 80, 0},
  };
  for (const Area& area : areas) {
    const ScreenModel screen = Shown(DemoFile(area.file), 25);
    for (int col = area.firstCol; col <= area.lastCol; ++col)
      EXPECT_EQ(Background(CellAt(screen, area.row, col)), area.background)
          << area.file << " (" << area.what << "): row " << area.row << ", column " << col;
  }
}

// The "?", the guessed digits and the digits found sit in columns 30, 37 and
// 44 of rows 11 and 14: each in a black cell inside a red window.
TEST(DemoScreens, SafeHasItsDialWindowsWhereTheDigitsGo) {
  const ScreenModel screen = Shown(DemoFile("safe.ans"), 25);
  for (int row : {11, 14})
    for (int col : {30, 37, 44}) {
      EXPECT_EQ(Background(CellAt(screen, row, col)), 0) << "row " << row << ", column " << col;
      for (int side : {-2, -1, 1, 2})
        EXPECT_EQ(Background(CellAt(screen, row, col + side)), 4) << "row " << row << ", column " << col + side;
    }
}

}  // namespace
