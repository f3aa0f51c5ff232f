/*
 * Checks the greeting drawn over the background picture and the help screen, both as cells of the
 * door's screen and as the text sent to the caller. The screen files are the empty ones the
 * fixture writes, unless a test removes or replaces one, so a greeting on row 5 was drawn by the
 * code under test.
 */
#include "bank/help_screens.h"

#include "bank_visit_fixture.h"

namespace {

using HelpScreens = BankVisitTest;

TEST(GreetingText, FollowsTheHour) {
  // Noon and 18:00 each belong to the later greeting, so 11 and 17 are the last hours of theirs.
  EXPECT_EQ(GreetingText(0), "Good Morning ");
  EXPECT_EQ(GreetingText(11), "Good Morning ");
  EXPECT_EQ(GreetingText(12), "Good Afternoon ");
  EXPECT_EQ(GreetingText(17), "Good Afternoon ");
  EXPECT_EQ(GreetingText(18), "Good Evening ");
  EXPECT_EQ(GreetingText(23), "Good Evening ");
}

TEST_F(HelpScreens, TheBackgroundGreetsByTheClock) {
  struct Case { int hour, minute, second; const char* greeting; } cases[] = {
      {11, 59, 59, "Good Morning John"}, {12, 0, 0, "Good Afternoon John"}, {17, 59, 0, "Good Afternoon John"},
      {18, 0, 0, "Good Evening John"},   {0, 30, 0, "Good Morning John"},
  };
  for (const Case& c : cases) {
    h.SetClock(c.hour, c.minute, c.second);
    h.Run([](DoorContext& door) { ShowBackground(door); });
    EXPECT_EQ(Trimmed(h.Row(5)), c.greeting);
    EXPECT_EQ(CellAt(h.door.screen, 5, 34).attribute, 0x70);  // black on grey
  }
  // The first name stands out in light blue.
  EXPECT_NE(h.Sent().find("Good Morning \x1b[0m\x1b[1;34;47mJohn"), std::string::npos);
}

TEST_F(HelpScreens, AnEmptyFirstNameLeavesTheGreetingAlone) {
  h.door.userFirstName = "";
  h.Run([](DoorContext& door) { ShowBackground(door); });
  EXPECT_EQ(Trimmed(h.Row(5)), "Good Morning");
}

TEST_F(HelpScreens, AMissingPictureIsReportedAndTheGreetingStillDrawn) {
  std::filesystem::remove(h.dir + "/bkgrnd.ans");
  h.Run([](DoorContext& door) { ShowBackground(door); });
  EXPECT_NE(h.Sent().find("File not found!"), std::string::npos);
  EXPECT_EQ(Trimmed(h.Row(5)), "Good Morning John");
}

TEST_F(HelpScreens, HelpShowsItsScreenAndWaitsForEnter) {
  h.WriteFile("help.ans", "\x1b[5;10HHow the bank works");
  // The key is queued before the run because ShowHelp waits for ENTER before it returns.
  h.Caller("\r");
  h.Run([](DoorContext& door) { ShowHelp(door); });
  // Column 10 of the escape sequence is index 9 in the row's text.
  EXPECT_EQ(h.Row(5).substr(9, 18), "How the bank works");
  EXPECT_NE(h.Sent().find("How the bank works"), std::string::npos);
  EXPECT_NE(h.Sent().find("to Continue"), std::string::npos);
}

}  // namespace
