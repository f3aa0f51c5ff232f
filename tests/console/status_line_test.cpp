/*
 * Compares the sysop's two status rows, 24 and 25, cell by cell with expected layouts, and checks
 * the time accounts that drawing them brings up to date. DrawStatusLine and ToggleKeyHelp share
 * these rows and the keyHelpShown flag, which says which of the two is up. Both leave the
 * scrolling region at rows 1 to 23 and the cursor where the door's text had it. The last test
 * wipes the rows through door output and expects whichever display was up to come back.
 */
#include "console/status_line.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "console/coloured_output.h"
#include "screens/ansi_file.h"
#include "support/door_harness.h"

namespace {

// An 80-column row with the given texts at the given 1-based columns.
std::string Layout(const std::vector<std::pair<int, std::string>>& parts) {
  // Later texts overwrite earlier ones where they overlap. A text that runs past column 80 makes
  // the row longer, so a comparison with a screen row then fails.
  std::string row(80, ' ');
  for (const auto& [col, text] : parts) row.replace(col - 1, text.size(), text);
  return row;
}

class StatusLineTest : public ::testing::Test {
 protected:
  DoorHarness h;
  void SetUp() override {
    h.PrepareLocalSysop();
    DoorContext& d = h.door;
    d.nodeNumber = 1;
    d.callerBaud = "LOCAL";
    d.userFullName = "SysOp";
    d.doorTitle = "Hourhoard!";
    d.doorVersion = " v1.01";
    // Times are kept as minutes of the day: 10:00 is 600 and the logon at 09:50 is 590. So 10
    // minutes are used, none of them in the door, and all 60 minutes left still remain.
    h.SetClock(10, 0, 0);
    d.logonTime = "09:50";
    d.logonMinute = 590;
    d.doorStartMinute = 600;
    d.minutesLeft = 60;
    d.timeAdjust = d.sysopTimeAdjust = 0;
    d.lastCallDate = "12-01-26";
    d.securityLevel = 10;
    d.timesOn = 5;
    d.uploadCount = 3;
    d.downloadCount = 4;
    d.dropFileKind = DropFileKind::none;
    d.cursorRow = 5;
    d.cursorCol = 7;
  }
};

TEST_F(StatusLineTest, LocalRun) {
  h.door.errorCorrected = true;  // never an "E" in local mode
  DrawStatusLine(h.door);
  // The security level and, in row 25, the minutes are right-aligned in three columns from 71, so
  // 10 and 60 have a blank before them.
  EXPECT_EQ(h.Row(24), Layout({{1, "1 (LOCAL) SysOp"}, {31, "Hourhoard! v1.01"}, {71, " 10"}, {75, "09:50"}}));
  EXPECT_EQ(h.Row(25), Layout({{1, "G (12-01-26)"}, {15, "Sec(0)=10"}, {27, "Times On= 5   Up:Dn=3:4"},
                               {60, "HOME=Help"}, {71, " 60"}, {75, "10:00"}}));
  // The node number is yellow on red, while the rest of the row is black on grey out to column 80.
  EXPECT_EQ(CellAt(h.door.screen, 24, 1).attribute, 0x4E);
  EXPECT_EQ(CellAt(h.door.screen, 24, 3).attribute, 0x70);
  EXPECT_EQ(CellAt(h.door.screen, 25, 80).attribute, 0x70);
  // Restored for the door's text.
  EXPECT_EQ(h.door.screen.regionTop, 1);
  EXPECT_EQ(h.door.screen.regionBottom, 23);
  EXPECT_EQ(h.door.screen.attribute, 0x0F);
  EXPECT_EQ(h.door.screen.cursorRow, 5);
  EXPECT_EQ(h.door.screen.cursorCol, 7);
  EXPECT_TRUE(h.door.screen.cursorVisible);
  EXPECT_EQ(h.Sent(), "");
}

TEST_F(StatusLineTest, RemoteCallerRows) {
  // The rows differ where a field changes width. Minutes fill columns 71 to 73, and a fourth digit
  // goes into column 70. The number of calls gets a comma from four digits on, and the text after
  // it moves along.
  struct Case {
    const char* name;
    int16_t minutesLeft, timesOn;
    DropFileKind dropFileKind;
    std::string row24, row25;
  } cases[] = {
      {"error-corrected, 1000 minutes", 1000, 5, DropFileKind::none,
       Layout({{1, "1 (38400E) John Doe"}, {31, "Hourhoard! v1.01"}, {71, " 10"}, {75, "09:50"}}),
       Layout({{1, "A (12-01-26)"}, {15, "Sec(0)=10"}, {27, "Times On= 5   Up:Dn=3:4"}, {60, "HOME=Help"},
               {70, "1000"}, {75, "10:00"}})},
      {"999 minutes, five-digit calls", 999, 12345, DropFileKind::none,
       Layout({{1, "1 (38400E) John Doe"}, {31, "Hourhoard! v1.01"}, {71, " 10"}, {75, "09:50"}}),
       Layout({{1, "A (12-01-26)"}, {15, "Sec(0)=10"}, {27, "Times On=12,345  Up:Dn=3:4"}, {60, "HOME=Help"},
               {71, "999"}, {75, "10:00"}})},
      {"four-digit calls, sysop-next flag", 5, 1234, DropFileKind::pcboardSys,
       Layout({{1, "1 (38400E) John Doe"}, {31, "Hourhoard! v1.01"}, {71, " 10"}, {74, "N09:50"}}),
       Layout({{1, "A (12-01-26)"}, {15, "Sec(0)=10"}, {27, "Times On=1,234  Up:Dn=3:4"}, {60, "HOME=Help"},
               {71, "  5"}, {75, "10:00"}})},
      {"two-digit calls, sysop-next flag of the other kind", 5, 42, DropFileKind::usersSys,
       Layout({{1, "1 (38400E) John Doe"}, {31, "Hourhoard! v1.01"}, {71, " 10"}, {74, "N09:50"}}),
       Layout({{1, "A (12-01-26)"}, {15, "Sec(0)=10"}, {27, "Times On=42  Up:Dn=3:4"}, {60, "HOME=Help"},
               {71, "  5"}, {75, "10:00"}})},
  };
  for (const auto& c : cases) {
    h.door.localMode = false;
    h.door.callerBaud = "38400";
    h.door.userFullName = "John Doe";
    h.door.errorCorrected = true;
    h.door.ansiDetected = false;
    // The flag is set in each case but shows in column 74 just for the two drop file kinds that
    // have it, so the first two cases prove that it is held back.
    h.door.sysopNextFlag = "N";
    h.door.minutesLeft = c.minutesLeft;
    h.door.timesOn = c.timesOn;
    h.door.dropFileKind = c.dropFileKind;
    DrawStatusLine(h.door);
    EXPECT_EQ(h.Row(24), c.row24) << c.name;
    EXPECT_EQ(h.Row(25), c.row25) << c.name;
    if (c.dropFileKind != DropFileKind::none) {
      // The top bit of the attribute is the blink bit, so 0xF0 is the row's 0x70 with blinking
      // added.
      EXPECT_EQ(CellAt(h.door.screen, 24, 74).attribute, 0xF0) << "the flag blinks";
    }
  }
}

TEST_F(StatusLineTest, LongUserNamesPushTheTitleAndStayInRow24) {
  h.door.userFullName = std::string(30, 'N');
  DrawStatusLine(h.door);
  // The title normally stands at column 31. Here the name fills columns 11 to 40, so the title
  // moves to 43, two blanks after it.
  EXPECT_EQ(h.Row(24), Layout({{1, "1 (LOCAL) " + std::string(30, 'N')}, {43, "Hourhoard! v1.01"}, {71, " 10"},
                               {75, "09:50"}}));
  std::string row25 = h.Row(25);
  // A name longer than its field is cut so that the door's name still
  // fits before the minutes, which keep columns 70 to 79 to themselves.
  h.door.userFullName = std::string(51, 'N');
  DrawStatusLine(h.door);
  // The title and version take 16 columns and must end at column 68. That puts them at 53 at the
  // latest, and with two blanks before them the name may reach column 50, which leaves 40 of its
  // 51 characters.
  EXPECT_EQ(h.Row(24), Layout({{1, "1 (LOCAL) " + std::string(40, 'N')}, {53, "Hourhoard! v1.01"}, {71, " 10"},
                               {75, "09:50"}}));
  // A title with no room beside any name is left out; the name then ends at
  // column 68.
  h.door.userFullName = std::string(300, 'N');
  h.door.doorTitle = std::string(200, 'T');
  DrawStatusLine(h.door);
  // The name has columns 11 to 68 to itself, which is 58 characters.
  EXPECT_EQ(h.Row(24), Layout({{1, "1 (LOCAL) " + std::string(58, 'N')}, {71, " 10"}, {75, "09:50"}}));
  // Neither long text may spill into the rows above or below.
  EXPECT_EQ(h.Row(25), row25);
  EXPECT_EQ(h.Row(23), std::string(80, ' '));
}

TEST_F(StatusLineTest, ALocalDropFileServedOnStandardIoShowsThatLine) {
  h.door.localMode = 0;
  // This flag takes precedence over the rate text: the row shows STDIO and not LOCAL, and no "E"
  // although error correction is on.
  h.door.localCallerOnStandardIo = true;
  h.door.callerBaud = "LOCAL";
  h.door.errorCorrected = 1;
  h.door.userFullName = "John Doe";
  DrawStatusLine(h.door);
  EXPECT_EQ(h.Row(24), Layout({{1, "1 (STDIO) John Doe"}, {31, "Hourhoard! v1.01"}, {71, " 10"}, {75, "09:50"}}));
}

TEST(TimeAccounting, CountsAcrossMidnight) {
  struct Case {
    int hour, minute;                    // clock now
    int16_t logonMinute, doorStartMinute, minutesLeft, timeAdjust, sysopTimeAdjust;
    int16_t inDoor, used, remaining;
  } cases[] = {
      {10, 30, 590, 600, 60, 0, 0, 30, 40, 30},
      {0, 10, 23 * 60 + 50, 5, 60, 0, 0, 5, 20, 55},              // logged on before midnight
      {0, 10, 23 * 60 + 50, 23 * 60 + 55, 60, 0, 0, 15, 20, 45},  // both before midnight
      {0, 3, 23 * 60 + 40, 23 * 60 + 58, 60, 0, 0, 5, 23, 55},    // door started before midnight
      {10, 0, 590, 600, 60, 20, 5, 0, 10, 35},                     // deposit and time-down key
      {10, 0, 590, 600, 60, -30, 0, 0, 10, 90},                    // a withdrawal gives time
      {10, 0, 590, 600, 60, 30000, 30000, 0, 10, 0},               // never below 0
      {10, 0, 590, 600, 32767, -32768, -32768, 0, 10, 32767},      // no wrap-around
  };
  for (const auto& c : cases) {
    DoorHarness h;
    h.PrepareLocalSysop();
    // The accounts must be kept even with the local display off.
    h.door.localEcho = false;
    h.SetClock(c.hour, c.minute, 0);
    h.door.logonMinute = c.logonMinute;
    h.door.doorStartMinute = c.doorStartMinute;
    h.door.minutesLeft = c.minutesLeft;
    h.door.timeAdjust = c.timeAdjust;
    h.door.sysopTimeAdjust = c.sysopTimeAdjust;
    DrawStatusLine(h.door);
    EXPECT_EQ(h.door.minutesInDoor, c.inDoor) << c.hour << ":" << c.minute;
    EXPECT_EQ(h.door.minutesUsed, c.used) << c.hour << ":" << c.minute;
    EXPECT_EQ(h.door.minutesRemaining, c.remaining) << c.hour << ":" << c.minute;
  }
}

TEST_F(StatusLineTest, KeyHelpShowsEachToggle) {
  // These codes are the arrow characters of the PC character set. The last one is also the escape
  // character, so the help has to reach the screen as cells and not be read as a control sequence.
  std::string arrows24 = std::string(" \x18 = Add Time     \x19 = Subtract Time     \x1a = Add Level     ") +
                         "\x1b = Subtract Level ";
  const std::string legend =
      "  F3=Print[N]  F4=Page[N]  F5=Shell  F7=Alarm[N]  F8=Dump  F9=Display  F10=Chat";
  // The number is the 1-based column of the letter that changes from N to Y, and 0 means that none
  // does. In the legend "F3=Print[" ends at column 11, so its letter is in column 12.
  struct Case { bool printer, page, alarm; int positionYes; } cases[] = {
      {false, false, false, 0}, {true, false, false, 12}, {false, true, false, 24}, {false, false, true, 47},
  };
  for (const auto& c : cases) {
    h.door.printerToggle = c.printer;
    h.door.pageBell = c.page;
    h.door.callerAlarm = c.alarm;
    // The help is still up from the case before, and without this the toggle would take it down.
    h.door.keyHelpShown = false;
    ToggleKeyHelp(h.door);
    EXPECT_TRUE(h.door.keyHelpShown);
    std::string row25 = Layout({{1, legend}});
    if (c.positionYes != 0) row25[c.positionYes - 1] = 'Y';
    EXPECT_EQ(h.Row(24), Layout({{1, "1 " + arrows24}})) << c.positionYes;
    EXPECT_EQ(h.Row(25), row25) << c.positionYes;
  }
  ToggleKeyHelp(h.door);
  EXPECT_FALSE(h.door.keyHelpShown);
  EXPECT_EQ(h.Row(25).substr(59, 9), "HOME=Help");
}

// A refresh while the help is up puts the status line back, and the next
// HOME shows the help again rather than redrawing the status line.
TEST_F(StatusLineTest, ARefreshReplacesTheKeyHelp) {
  ToggleKeyHelp(h.door);
  std::string help24 = h.Row(24);
  DrawStatusLine(h.door);
  EXPECT_FALSE(h.door.keyHelpShown);
  EXPECT_EQ(h.Row(25).substr(59, 9), "HOME=Help");
  ToggleKeyHelp(h.door);
  EXPECT_TRUE(h.door.keyHelpShown);
  EXPECT_EQ(h.Row(24), help24);
}

TEST_F(StatusLineTest, KeyHelpOfBbsesWithSysopNext) {
  // This drop file kind has its own legend, with the ALT keys first and the arrow texts shortened
  // to make room.
  h.door.dropFileKind = DropFileKind::usersSys;
  ToggleKeyHelp(h.door);
  EXPECT_EQ(h.Row(24), Layout({{1, std::string("1 ALT-N = NEXT   ALT-X = DOS    \x18 = Time+   \x19 = Time-   ") +
                                       "\x1a = Level+   \x1b = Level-"}}));
  EXPECT_EQ(h.door.screen.regionBottom, 23);
  EXPECT_EQ(h.door.screen.cursorRow, 5);
}

// The screen model is kept with the display off, for a monitor.
TEST_F(StatusLineTest, KeyHelpWithTheDisplayOffIsDrawnAllTheSame) {
  h.door.localEcho = false;
  ToggleKeyHelp(h.door);
  EXPECT_TRUE(h.door.keyHelpShown);
  EXPECT_NE(h.Row(25).find("F10=Chat"), std::string::npos) << h.Row(25);
}

}  // namespace

// Door output that wipes rows 24-25 gets them back at once, not at the
// next 30-second refresh; the output goes on where it left off.
TEST_F(StatusLineTest, OutputThatWipesTheStatusRowsDrawsThemAgainAtOnce) {
  std::string thirtyLines;
  // Thirty lines are more than the 25 rows of the screen, so writing them has to scroll.
  for (int i = 1; i <= 30; ++i) thirtyLines += "line " + std::to_string(i) + "\r\n";
  struct Case {
    const char* what;
    std::string screen;  // an ANSI screen file
  } cases[] = {
      {"a clear screen", "\x1b[2J\x1b[5;10Htitle"},
      {"a scroll through rows 24 and 25", thirtyLines + "title"},
      {"a picture drawn over row 25", "\x1b[25;1H\x1b[44m" + std::string(80, ' ') + "\x1b[12;10Htitle"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DrawStatusLine(h.door);
    // The rows are taken afresh for each case, as the picture to be compared with after the wipe.
    const std::string row24 = h.Row(24), row25 = h.Row(25);
    h.WriteFile("TITLE.ANS", c.screen);
    ShowAnsiFile(h.door, "TITLE.ANS", 1);
    EXPECT_EQ(h.Row(24), row24);
    EXPECT_EQ(h.Row(25), row25);
    EXPECT_EQ(CellAt(h.door.screen, 24, 1).attribute, 0x4E);
    // The door's next text follows the picture's (unless that ended on the
    // status rows, which are the sysop's).
    int row = h.door.screen.cursorRow, col = h.door.screen.cursorCol;
    if (row <= 23) {
      EXPECT_EQ(h.Row(row).substr(static_cast<size_t>(col) - 6, 5), "title");
    }
    EXPECT_EQ(h.door.screen.regionBottom, 23);
  }
  // Text scrolled in rows 1-23 leaves them alone; the key help is kept.
  ToggleKeyHelp(h.door);
  const std::string help = h.Row(25);
  LocalConsoleWrite(h.door, thirtyLines);
  EXPECT_EQ(h.Row(25), help);
  // A clear wipes the help too, and what comes back must be the help and not the status line, with
  // the flag still set.
  LocalConsoleWrite(h.door, "\x1b[2J");
  EXPECT_EQ(h.Row(25), help);
  EXPECT_TRUE(h.door.keyHelpShown);
}
