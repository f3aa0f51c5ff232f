/*
 * Pins what one call to ShowText, NewLines or ClearScreen sends to the caller, and what it leaves
 * on the local screen and in the tracked cursor. The output depends on two flags: without ANSI
 * detected the caller gets bare text, with ANSI but no colours a cursor address, the plain copy
 * and a reset, and with both the colour sequences as well. Local mode sends nothing. Random texts
 * and styles then check that rows 24 and 25, the status rows, are left alone.
 */
#include "console/coloured_output.h"

#include <gtest/gtest.h>

#include <random>

#include "support/door_harness.h"

namespace {

const std::string E = "\x1b";

// A remote caller with ANSI and colours at row 1, column 1; each test reads
// what the caller was sent and what the local screen shows.
class ShowTextTest : public ::testing::Test {
 protected:
  DoorHarness h;
  void SetUp() override {
    h.PrepareRemoteCaller();
    h.ClearSent();
  }
};

TEST_F(ShowTextTest, SendsExactlyTheseBytes) {
  // Where a style gives no row or column, the tracked position is used, hence the address 1;1. The
  // beep comes after the closing reset. Row 40 and column 99 are cut to 23 and 80.
  struct Case {
    const char* name;
    std::string text;
    TextStyle style;
    bool ansiDetected, ansiGraphics;
    std::string sent;
  } cases[] = {
      {"colour-code pair, dim and blinking", "%*@abc@", {.foreground = 7, .colourCodes = true}, true, true,
       E + "[1;1f" + E + "[0;37;40m" + E + "[0m" + E + "[5;36;40mabc" + E + "[0m" + E + "[0;37;40m" + E + "[0m"},
      {"no ANSI: the plain copy only, even centred", "Hello ~World~", {.foreground = 9, .centre = true, .colourCodes = true},
       false, true, "Hello World"},
      {"ANSI without colours", "%*@abc@", {.foreground = 12, .row = 3, .column = 4, .colourCodes = true}, true, false,
       E + "[3;4fabc" + E + "[0m"},
      {"codes off: markers stand", "a@b@", {.foreground = 7}, true, true, E + "[1;1f" + E + "[0;37;40ma@b@" + E + "[0m"},
      {"bright foreground blinks bright", "x", {.foreground = 12, .blink = true}, true, true,
       E + "[1;1f" + E + "[1;31;40m" + E + "[5;31;40mx" + E + "[0m"},
      {"beep after the text", "x", {.foreground = 2, .background = 4, .beep = true}, true, true,
       E + "[1;1f" + E + "[0;32;41mx" + E + "[0m\a"},
      {"empty text only moves the cursor", "", {.foreground = 3, .row = 7, .column = 9}, true, true, E + "[7;9f" + E + "[0m"},
      {"empty text to a plain caller: nothing", "", {.row = 7}, false, true, ""},
      {"upper case", "MiXeD", {.foreground = 7, .letterCase = LetterCase::upper}, false, true, "MIXED"},
      {"lower case", "MiXeD", {.foreground = 7, .letterCase = LetterCase::lower}, false, true, "mixed"},
      {"row beyond 23 is kept at 23", "x", {.foreground = 7, .row = 40, .column = 99}, true, false, E + "[23;80fx" + E + "[0m"},
      {"a line break breaks the line once", "x", {.foreground = 7, .lineBreak = true}, false, true, "x\r\n"},
  };
  for (const auto& c : cases) {
    h.door.ansiDetected = c.ansiDetected;
    h.door.ansiGraphics = c.ansiGraphics;
    // Each case moves the tracked cursor, so it is put back before the next one relies on it.
    h.door.cursorRow = h.door.cursorCol = 1;
    h.ClearSent();
    ShowText(h.door, c.text, c.style);
    EXPECT_EQ(h.Sent(), c.sent) << c.name;
  }
}

TEST_F(ShowTextTest, TrackedColumnGrowsByThePlainCopy) {
  ShowText(h.door, "%*@abc@", {.foreground = 7, .column = 10, .colourCodes = true});
  // Column 10 plus the three letters of "abc" gives 13; the four code characters take no room on
  // the screen. The 200 characters after it stop the column at 80.
  EXPECT_EQ(h.door.cursorCol, 13);
  ShowText(h.door, std::string(200, 'x'), {});
  EXPECT_EQ(h.door.cursorCol, 80);
  EXPECT_FALSE(h.door.literalNext);
  EXPECT_EQ(h.door.screen.attribute, 0x0F);
}

TEST_F(ShowTextTest, CentringPicksTheColumn) {
  // Half the spare columns is the start: 80 less 10 is 70, so column 35. For 79 and 80 characters
  // the half is 0 and is raised to 1. A text of 81 is too long to centre and keeps the column it
  // was given, 5.
  struct Case { size_t length; int16_t column; } cases[] = {{10, 35}, {78, 1}, {79, 1}, {80, 1}, {81, 5}};
  for (const auto& c : cases) {
    h.ClearSent();
    ShowText(h.door, std::string(c.length, 'x'), {.foreground = 7, .row = 2, .column = 5, .centre = true});
    std::string address = E + "[2;" + std::to_string(c.column) + "f";
    EXPECT_EQ(h.Sent().substr(0, address.size()), address) << c.length;
  }
}

// The flag covers a single call, so whoever wants several literal texts must set it before each.
TEST_F(ShowTextTest, LiteralNextShowsMarkersOnceAndIsCleared) {
  h.door.literalNext = true;
  ShowText(h.door, "@", {.foreground = 7, .colourCodes = true});
  EXPECT_EQ(h.Sent(), E + "[1;1f" + E + "[0;37;40m@" + E + "[0m");
  EXPECT_FALSE(h.door.literalNext);
}

TEST_F(ShowTextTest, LocalScreenShowsTheTextInItsColours) {
  ShowText(h.door, "Hi |there|", {.foreground = 14, .background = 1, .row = 4, .column = 3, .colourCodes = true});
  EXPECT_EQ(h.Row(4).substr(0, 12), "  Hi there  ");
  // An attribute holds the background in its high digit and the foreground in the low one: 1 and
  // 14 make 0x1E. The '|' pair means colour 13, so "there", which starts at column 6, has 0x1D.
  EXPECT_EQ(CellAt(h.door.screen, 4, 3).attribute, 0x1E);
  EXPECT_EQ(CellAt(h.door.screen, 4, 6).attribute, 0x1D);
  h.door.ansiDetected = false;  // no cursor address in the text: the local cursor is placed
  ShowText(h.door, "plain", {.row = 8, .column = 10});
  EXPECT_EQ(h.Row(8).substr(9, 5), "plain");
}

TEST_F(ShowTextTest, LocalModeSendsNothing) {
  h.door.localMode = true;
  ShowText(h.door, "local", {.foreground = 7, .beep = true, .lineBreak = true});
  NewLines(h.door, 3);
  ClearScreen(h.door, 1);
  EXPECT_EQ(h.Sent(), "");
}

// Any text, any style: the tracked cursor stays in the text area and the
// status rows are never touched by the door's text.
TEST_F(ShowTextTest, NoInputReachesTheStatusRows) {
  // The fixed seed makes a failing round repeatable.
  std::mt19937 random(99);
  std::string status24 = h.Row(24), status25 = h.Row(25);
  for (int round = 0; round < 400; ++round) {
    std::string text;
    for (int n = random() % 300; n > 0; --n) {
      char c = static_cast<char>(random() % 256);
      // An escape character could start a cursor address of the text's own, so it is replaced by a
      // marker.
      text += c == '\x1b' ? '@' : c;
    }
    // The draw runs from -35000 to 34999, so the ends wrap in the cast and the whole 16-bit range
    // can come up.
    auto any = [&] { return static_cast<int16_t>(static_cast<int>(random() % 70000) - 35000); };
    auto anyCase = [&] {
      int16_t n = any();
      return n == 1 ? LetterCase::upper : n == -1 ? LetterCase::lower : LetterCase::asGiven;
    };
    // A braced list is evaluated from left to right, so the random draws keep their order.
    TextStyle style{any(), any(), any() != 0, false, any(), any(), random() % 2 != 0, any() == 1, anyCase(), any() != 0};
    ShowText(h.door, text, style);
    ASSERT_GE(h.door.cursorRow, 1);
    ASSERT_LE(h.door.cursorRow, 23);
    ASSERT_GE(h.door.cursorCol, 1);
    ASSERT_LE(h.door.cursorCol, 80);
  }
  EXPECT_EQ(h.Row(24), status24);
  EXPECT_EQ(h.Row(25), status25);
}

TEST_F(ShowTextTest, NewLinesAtTheLastRowPushTheCallerUp) {
  h.door.cursorRow = 23;
  h.door.cursorCol = 40;
  NewLines(h.door, 1);
  // At row 23 one requested line sends two breaks, and the row stays 23. When the last input was
  // Enter, a single break is enough.
  EXPECT_EQ(h.Sent(), "\r\n\r\n");
  EXPECT_EQ(h.door.cursorRow, 23);
  EXPECT_EQ(h.door.cursorCol, 1);

  h.ClearSent();
  h.door.inputText = "\r";
  NewLines(h.door, 1);
  EXPECT_EQ(h.Sent(), "\r\n");

  h.ClearSent();
  h.door.cursorRow = 5;
  NewLines(h.door, 2);
  // Zero and negative counts do nothing, so the row goes from 5 to 7 through the call with 2
  // alone.
  NewLines(h.door, 0);
  NewLines(h.door, -4);
  EXPECT_EQ(h.Sent(), "\r\n\r\n");
  EXPECT_EQ(h.door.cursorRow, 7);
}

TEST_F(ShowTextTest, ClearScreenReducesTheBackground) {
  // The background is reduced to its remainder by 8: 9 becomes 1 and gives 44, 20 becomes 4 and
  // gives 41, and 32 becomes 0 and gives 40.
  struct Case { int16_t background; std::string colour; } cases[] = {
      {9, "[1;37;44m"}, {0, "[1;37;40m"}, {7, "[1;37;47m"}, {20, "[1;37;41m"}, {31, "[1;37;47m"}, {32, "[1;37;40m"},
  };
  for (const auto& c : cases) {
    h.ClearSent();
    ClearScreen(h.door, c.background);
    EXPECT_EQ(h.Sent(), E + c.colour + E + "[2J") << c.background;
  }
  ShowText(h.door, "text", {.row = 5, .column = 5});
  ClearScreen(h.door, 9);
  EXPECT_EQ(h.door.cursorRow, 1);
  EXPECT_EQ(h.door.cursorCol, 1);
  EXPECT_EQ(CellAt(h.door.screen, 5, 5), (ScreenCell{' ', 0x1F}));
  EXPECT_EQ(h.Row(25).substr(59, 9), "HOME=Help");  // the status line is back

  h.door.ansiDetected = false;
  ShowText(h.door, "text", {.row = 5, .column = 5});
  h.ClearSent();
  ClearScreen(h.door, 9);
  // Without ANSI the caller gets a form feed in place of the colour and clear sequences.
  EXPECT_EQ(h.Sent(), "\f");
  EXPECT_EQ(CellAt(h.door.screen, 5, 5), (ScreenCell{' ', 0x1F}));  // the sysop's screen is cleared too
}

}  // namespace
