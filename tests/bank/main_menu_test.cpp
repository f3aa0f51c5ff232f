/*
 * Plays scripted visits through the bank's main menu and checks what the caller was sent, which
 * screens were drawn and what the files hold afterwards. Tests on the shared fixture go through
 * Visit, which first passes the title and summary screens. Tests that loop over several callers
 * build a new DoorHarness for each one, and must write its configuration and queue its keys before
 * the bank runs.
 */
#include "bank/main_menu.h"

#include <random>

#include "bank_visit_fixture.h"
#include "books/safe_file.h"
#include "support/demo_screens.h"

namespace {

using MainMenuVisit = BankVisitTest;

size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

TEST_F(MainMenuVisit, TheStatisticsBoxShowsTheBalancesRightAligned) {
  h.WriteFile("user.dat", StoredAccount("John Doe", 75, 1234, "", ""));
  EXPECT_EQ(Visit({"q"}), 0);
  const ScreenModel* menu = ScreenWith(17, "Your current statistics:");
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(Trimmed(RowText(*menu, 7)), "v1.01");
  EXPECT_EQ(RowText(*menu, 17).substr(21, 24), "Your current statistics:");
  // RowText is indexed from 0, while CellAt counts columns from 1. These 25 characters end at
  // index 53, which is column 54: the colour of the last digit is read at column 54, and the blank
  // behind it at index 54.
  EXPECT_EQ(RowText(*menu, 18).substr(29, 25), "Current Savings:     1234");
  EXPECT_EQ(RowText(*menu, 19).substr(29, 25), "Current Loan:          75");
  EXPECT_EQ(RowText(*menu, 18)[54], ' ');
  EXPECT_EQ(CellAt(*menu, 18, 54).attribute, 0x70);  // black on grey
  EXPECT_EQ(CellAt(*menu, 19, 54).attribute, 0x74);  // red on grey
}

TEST_F(MainMenuVisit, SwitchedOffChoicesSayHowAndPayingBackStillWorks) {
  WriteConfig("", "yes");
  h.WriteFile("user.dat", StoredAccount("John Doe", 20, 0, "", ""));
  // ENTER leaves the refusal after 3 and after 5. Choice 4 then pays 5 of the 20 minutes owed,
  // which leaves a loan of 15 and raises timeAdjust to 5.
  EXPECT_EQ(Visit({"3", "\r", "5", "\r", "4", "5\r", "q"}), 0);
  EXPECT_EQ(Count(h.Sent(), "Your SysOp doesn't have this feature turned on."), 2u);
  EXPECT_EQ(h.Sent().find("How much time do you wish to borrow?"), std::string::npos);
  EXPECT_EQ(h.Sent().find("Can you crack the safe?"), std::string::npos);
  EXPECT_EQ(h.ReadFile("user.dat"), StoredAccount("John Doe", 15, 0, "", ""));
  EXPECT_EQ(h.door.timeAdjust, 5);
}

TEST_F(MainMenuVisit, NonzeroSettingsSwitchTheSafeOn) {
  for (const char* setting : {"-1", "2"}) {
    SCOPED_TRACE(setting);
    DoorHarness other;
    other.PrepareRemoteCaller();
    other.WriteFile("BANK.CFG", std::string("DOOR.SYS\r\nB\r\nS\r\nO\r\n\r\n\r\n\r\n\r\n0\r\n") + setting + "\r\n\r\n\r\n");
    for (const char* step : {"\r", "\r", "5", "0", "0", "0", "\r", "0", "0", "0", "\r", "0", "0", "0", "\r", "q"})
      other.Caller(step);
    BankState fresh;
    // No safe.dat exists yet, so the new safe draws 9-9-9 here and the three tries of 0-0-0 miss
    // in every place.
    fresh.drawDigit = [] { return 9; };
    RunBankAfterStartUp(other, fresh);
    EXPECT_NE(other.Sent().find("Can you crack the safe?"), std::string::npos);
  }
}

TEST_F(MainMenuVisit, UnknownKeysAreIgnoredWithoutARedraw) {
  EXPECT_EQ(Visit({"x", "7", "Q"}), 0);
  // Counted in the text sent, because ScreenRecorder drops a screen equal to the one before it and
  // would hide a redraw.
  EXPECT_EQ(Count(h.Sent(), "Your current statistics:"), 1u);
  EXPECT_NE(h.Sent().find("Thank you for using"), std::string::npos);  // "Q" ends with the farewell
}

TEST_F(MainMenuVisit, HelpReturnsToAFreshMenu) {
  h.WriteFile("help.ans", "HELP TEXT");
  EXPECT_EQ(Visit({"6", "\r", "q"}), 0);
  EXPECT_NE(h.Sent().find("HELP TEXT"), std::string::npos);
  EXPECT_EQ(Count(h.Sent(), "Your current statistics:"), 2u);
}

// Wherever the bank waits for one key, a caller who walked away is sent off
// after the keyboard time-out, and one whose time runs out first when it does.
// The bounds take in the pause before the farewell and the farewell's own.
TEST_F(MainMenuVisit, ASilentCallerIsSentOffAtEveryOneKeyWait) {
  struct Case {
    const char* where;
    std::vector<std::string> steps;
    int16_t minutesLeft;
    const char* farewell;
    int fewestSeconds, mostSeconds;
  };
  // Four minutes are 240 seconds, so 241 asks for at least a second of pause on top. With 3
  // minutes left the caller must be gone by 150 seconds, before the keyboard time-out could end
  // the wait.
  const Case cases[] = {
      {"menu", {}, 60, "Keyboard timeout after 4.0 minutes . . .", 241, 250},
      {"refusal", {"2"}, 60, "Keyboard timeout after 4.0 minutes . . .", 241, 250},
      {"safe digit", {"5"}, 60, "Keyboard timeout after 4.0 minutes . . .", 241, 250},
      {"menu, 3 minutes left", {}, 3, "Sorry, but your time has expired!", 120, 150},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    DoorHarness other;
    ScreenRecorder screens(other.Keyboard());
    other.door.platform.presenter = &screens;
    other.PrepareRemoteCaller();
    other.door.minutesLeft = c.minutesLeft;
    other.door.minutesRemaining = c.minutesLeft;
    for (const char* screen : kBankScreens) other.WriteFile(screen, "");
    other.WriteFile("BANK.CFG", "DOOR.SYS\r\nB\r\nS\r\nO\r\n\r\n\r\n\r\n\r\n1\r\n1\r\n\r\n\r\n");
    other.Caller("\r");
    other.Caller("\r");
    for (const std::string& step : c.steps) other.Caller(step);
    int64_t start = other.Clock().MonotonicMs();
    BankState fresh;
    int code = RunBankAfterStartUp(other, fresh);
    EXPECT_EQ(code, 0);
    int64_t seconds = (other.Clock().MonotonicMs() - start) / 1000;
    EXPECT_GE(seconds, c.fewestSeconds);
    EXPECT_LE(seconds, c.mostSeconds);
    EXPECT_NE(other.Sent().find(c.farewell), std::string::npos);
    EXPECT_NE(other.Sent().find("Thank you for using"), std::string::npos);
    EXPECT_EQ(other.Sent().find("Carrier lost"), std::string::npos);
  }
}

// Whatever a caller types, the door ends in order and the files stay whole.
TEST(CallerTypingAnything, NeverBreaksTheDoorOrItsFiles) {
  std::mt19937 random(11);
  for (int round = 0; round < 20; ++round) {
    DoorHarness h;
    h.PrepareRemoteCaller();
    for (const char* screen : kBankScreens) h.WriteFile(screen, "");
    h.WriteFile("BANK.CFG", "DOOR.SYS\r\nB\r\nS\r\nO\r\n\r\n\r\n\r\n\r\n1\r\n1\r\n\r\n\r\n");
    const std::string alphabet = "0123456789-.eE+ rRqQxX\r\b\x1b\x03\x7f\xff";
    // If the 400 keys run out inside the bank, the caller falls silent and the keyboard time-out
    // must still end the visit with code 0.
    for (int key = 0; key < 400; ++key) h.Caller(std::string(1, alphabet[random() % alphabet.size()]));
    BankState bank;
    int code = RunBankAfterStartUp(h, bank);
    EXPECT_EQ(code, 0);
    // A remainder would mean a record written in part; an empty file passes too.
    EXPECT_EQ(h.ReadFile("user.dat").size() % kAccountRecordSize, 0u);
    std::string safe = h.ReadFile("safe.dat");
    EXPECT_TRUE(safe.empty() || safe.size() == kSafeRecordSize);
  }
}

}  // namespace
