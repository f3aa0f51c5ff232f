#include "console/sysop_keys.h"

#include <gtest/gtest.h>

#include "console/caller_input.h"
#include "console/coloured_output.h"
#include "console/prompts.h"
#include "door/door_context.h"
#include "support/door_harness.h"

namespace {

const std::string kUp("\0H", 2), kDown("\0P", 2), kLeft("\0K", 2), kRight("\0M", 2);
const std::string kF3("\0=", 2), kF4("\0>", 2), kF5("\0?", 2), kF7("\0A", 2);
const std::string kF8("\0B", 2), kF9("\0C", 2), kF10("\0D", 2);
const std::string kAltX("\0-", 2), kAltN("\x00" "1", 2), kHome("\0G", 2);

class SysopKeysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    h.PrepareRemoteCaller();
    h.door.dropFileKind = DropFileKind::gtUser;
    h.door.minutesLeft = 60;
    h.door.minutesRemaining = 60;
  }
  // Waits in InputLine while the scripted keys arrive; Enter ends it.
  int AtPrompt() {
    return h.Run([](DoorContext& door) { InputLine(door, {.echo = true}); });
  }
  std::string Screen() {
    std::string text;
    for (int row = 1; row <= 25; ++row) text += h.Row(row) + "\n";
    return text;
  }
  DoorHarness h;
};

TEST_F(SysopKeysTest, UpArrowTwiceGivesTenMinutesAtOnce) {
  h.Key(kUp);
  h.Key(kUp);
  h.Caller("\r");
  EXPECT_EQ(AtPrompt(), -1);
  EXPECT_EQ(h.door.sysopTimeAdjust, -10);
  EXPECT_EQ(h.door.minutesRemaining, 70);
  EXPECT_EQ(h.Row(25).substr(70, 3), " 70");
}

TEST_F(SysopKeysTest, DownArrowAndLevelKeys) {
  h.door.securityLevel = 10;
  h.Key(kDown);
  h.Key(kRight);
  h.Key(kRight);
  h.Key(kLeft);
  h.Caller("\r");
  EXPECT_EQ(AtPrompt(), -1);
  EXPECT_EQ(h.door.sysopTimeAdjust, 5);
  EXPECT_EQ(h.door.securityLevel, 11);
}

TEST_F(SysopKeysTest, F3ShowsTheKeyHelpWithTheNewPrinterSetting) {
  h.Key(kF3);
  h.Caller("\r");
  EXPECT_EQ(AtPrompt(), -1);
  EXPECT_TRUE(h.door.printerToggle);
  EXPECT_TRUE(h.door.keyHelpShown);
  EXPECT_EQ(h.Row(25).substr(11, 1), "Y");
}

TEST_F(SysopKeysTest, EachToggleKeyFlipsItsFlagAndShowsTheHelp) {
  struct Case {
    std::string key;
    bool DoorContext::*flag;
    size_t column;  // inside the brackets on row 25
  };
  const Case cases[] = {{kF3, &DoorContext::printerToggle, 12},
                        {kF4, &DoorContext::pageBell, 24},
                        {kF7, &DoorContext::callerAlarm, 47}};
  for (const Case& c : cases) {
    // From the second round on the help is up already and the key draws it
    // anew.
    for (bool before : {false, true}) {
      h.door.*c.flag = before;
      SysopKeys(h.door, c.key);
      EXPECT_EQ(h.door.*c.flag, !before) << c.column << " from " << before;
      EXPECT_TRUE(h.door.keyHelpShown);
      EXPECT_EQ(h.Row(25).substr(c.column - 1, 1), before ? "N" : "Y") << c.column;
    }
  }
  SysopKeys(h.door, kHome);  // back to the status line
  EXPECT_FALSE(h.door.keyHelpShown);
  EXPECT_NE(h.Row(24).find("John Doe"), std::string::npos);
  SysopKeys(h.door, kHome);
  EXPECT_TRUE(h.door.keyHelpShown);
  EXPECT_NE(h.Row(25).find("F10=Chat"), std::string::npos);
}

TEST_F(SysopKeysTest, AltNAndAltXShareTheSysopNextFlag) {
  h.door.dropFileKind = DropFileKind::usersSys;
  h.door.sysopNextFlag = " ";
  SysopKeys(h.door, kAltN);
  EXPECT_EQ(h.door.sysopNextFlag, "N");
  EXPECT_EQ(h.Row(24).substr(73, 1), "N");
  SysopKeys(h.door, kAltX);
  EXPECT_EQ(h.door.sysopNextFlag, "X");
  SysopKeys(h.door, kAltN);
  SysopKeys(h.door, kAltN);
  EXPECT_EQ(h.door.sysopNextFlag, " ");
}

TEST_F(SysopKeysTest, AltXForADoorSysCallerChangesNothing) {
  h.door.dropFileKind = DropFileKind::doorSys;
  h.door.sysopNextFlag = "";
  h.Key(kAltX);
  h.Caller("\r");
  EXPECT_EQ(AtPrompt(), -1);
  EXPECT_EQ(h.door.sysopNextFlag, "");
  h.door.dropFileKind = DropFileKind::pcboardSys;
  SysopKeys(h.door, kAltX);
  EXPECT_EQ(h.door.sysopNextFlag, "X");
  SysopKeys(h.door, kAltX);
  EXPECT_EQ(h.door.sysopNextFlag, " ");
}

TEST_F(SysopKeysTest, EscapeOutsideAChatDoesNothing) {
  h.Key("\x1b");
  h.Caller("ok\r");
  EXPECT_EQ(AtPrompt(), -1);
  EXPECT_EQ(h.door.inputText, "ok");
}

TEST_F(SysopKeysTest, F8SendsTheCallerOffWithTheFarewell) {
  h.Key(kF8);
  EXPECT_EQ(AtPrompt(), 0);
  EXPECT_NE(h.Sent().find("Thank you for using "), std::string::npos);
}

// F8 inside a chat ends the call there: the farewell follows the chat, and
// the chat is never closed on the caller's screen.
TEST_F(SysopKeysTest, F8InsideAChatSendsTheCallerOffFromTheChat) {
  h.Caller("12");
  h.Key(kF10);
  h.Caller("bye now\r");
  h.Key(kF8);
  EXPECT_EQ(AtPrompt(), 0);
  std::string sent = h.Sent();
  size_t chat = sent.find("Sysop CHAT active at 10:00");
  ASSERT_NE(chat, std::string::npos) << sent;
  EXPECT_NE(sent.find("Thank you for using ", chat), std::string::npos) << sent;
  EXPECT_EQ(sent.find("Sysop CHAT ended"), std::string::npos) << sent;
  EXPECT_EQ(sent.find("Press ("), std::string::npos) << sent;
}

// The display setting decides what the door's own terminal draws; the
// screen model goes on with the caller's screen and the status line, so
// the display comes back whole and a monitor always has the call.
TEST_F(SysopKeysTest, F9TurnsTheLocalDisplayOffAndOnAndTheScreenIsKeptMeanwhile) {
  ShowText(h.door, "Amount:", {.foreground = 14, .row = 18, .column = 30});
  h.Key(kF9);
  h.Caller("a", 60000);
  h.Key(kF8);
  EXPECT_EQ(AtPrompt(), 0);
  EXPECT_FALSE(h.door.localEcho);
  EXPECT_NE(h.Row(18).find("Amount:"), std::string::npos) << h.Row(18);
  EXPECT_NE(h.Row(24).find("John Doe"), std::string::npos);
  EXPECT_NE(Screen().find("Thank you for using"), std::string::npos);
}

TEST_F(SysopKeysTest, F9WithTheDisplayOffFromTheDropFileShowsTheScreenAsItStands) {
  h.door.localEcho = false;  // as a drop file with the display off leaves it
  ShowText(h.door, "Amount:", {.foreground = 14, .row = 18, .column = 30});
  h.Key(kF9);
  h.Caller("\r");
  EXPECT_EQ(h.Run([](DoorContext& door) { InputLine(door, {.promptRow = 18, .promptColumn = 38, .echo = true}); }), -1);
  EXPECT_TRUE(h.door.localEcho);
  EXPECT_NE(h.Row(18).find("Amount:"), std::string::npos) << h.Row(18);
  EXPECT_NE(h.Row(24).find("John Doe"), std::string::npos);
}

TEST_F(SysopKeysTest, ASevenMinuteChatGivesSevenMinutesBackAndRestoresTheScreen) {
  h.Caller("12");
  h.Key(kF10);
  h.Caller("hello sysop\r", 60000);
  h.Key("hi\r", 3 * 60000);
  h.Key("\x1b", 3 * 60000);
  h.Caller("\r");   // the chat's closing prompt
  h.Caller("3\r");  // the interrupted input goes on
  EXPECT_EQ(AtPrompt(), -1);
  EXPECT_EQ(h.door.sysopTimeAdjust, -7);
  EXPECT_EQ(h.door.inputText, "123");
  EXPECT_NE(h.Sent().find("Sysop CHAT active at 10:00"), std::string::npos);
  EXPECT_NE(h.Sent().find("Sysop CHAT ended at 10:07"), std::string::npos);
  EXPECT_FALSE(h.door.chatActive);
}

TEST_F(SysopKeysTest, TheCallersDelInAChatErasesInsteadOfShowingAGlyph) {
  h.Key(kF10);
  h.Caller("helo\x7flo\r");
  h.Key("\x1b");
  h.Caller("\r");  // the chat's closing prompt
  h.Caller("\r");
  EXPECT_EQ(AtPrompt(), -1);
  std::string sent = h.Sent();
  size_t chat = sent.find("Sysop CHAT active");
  ASSERT_NE(chat, std::string::npos);
  size_t ended = sent.find("Sysop CHAT ended", chat);
  ASSERT_NE(ended, std::string::npos);
  ScreenModel during;
  ConsoleWrite(during, std::string_view(sent).substr(0, ended));
  EXPECT_EQ(RowText(during, 3).substr(0, 6), "hello ");
  EXPECT_EQ(sent.find('\x7f'), std::string::npos);
}

TEST_F(SysopKeysTest, AChatWithTheDisplayOffIsShownLocallyThenTheScreensComeBack) {
  ShowText(h.door, "Amount:", {.foreground = 14, .row = 18, .column = 30});
  h.door.localEcho = false;  // display off, though the kept image still holds the prompt
  h.Key(kF10);
  h.Caller("hello\r");
  h.Key("\x1b");
  h.Caller("\r");  // the chat's closing prompt
  h.Caller("5\r");
  EXPECT_EQ(h.Run([](DoorContext& door) { InputLine(door, {.promptRow = 18, .promptColumn = 38, .echo = true}); }), -1);
  EXPECT_EQ(h.door.inputText, "5");
  EXPECT_FALSE(h.door.localEcho);
  EXPECT_FALSE(h.door.chatActive);
  std::string sent = h.Sent();
  size_t chatText = sent.find("\x1b[1;32;40mh");  // in light green
  ASSERT_NE(chatText, std::string::npos) << sent;
  ScreenModel during;
  ConsoleWrite(during, std::string_view(sent).substr(0, sent.find("Sysop CHAT ended", chatText)));
  EXPECT_EQ(RowText(during, 3).substr(0, 6), "hello ");
  EXPECT_EQ(during.cells[2 * 80 + 4].attribute, 0x0A);
  // The caller's screen is repainted from the image kept before the chat,
  // and the interrupted input goes on where it stood.
  size_t repaint = sent.find("mount:", chatText);  // "A" starts a new colour, so it goes alone
  ASSERT_NE(repaint, std::string::npos);
  size_t back = sent.find("\x1b[18;38f\x1b[0m", repaint);
  ASSERT_NE(back, std::string::npos);
  EXPECT_NE(sent.find("5", back), std::string::npos);
  EXPECT_EQ(h.Row(18).substr(29, 9), "Amount: 5");  // kept for a monitor, the display off again
}

TEST_F(SysopKeysTest, AChatAcrossMidnightGivesBackOnlyItsOwnMinutes) {
  h.SetClock(23, 58, 0);
  h.door.logonMinute = h.door.doorStartMinute = 23 * 60 + 58;
  h.Key(kF10);
  h.Caller("still there?\r", 3 * 60000);
  h.Key("\x1b", 2 * 60000);
  h.Caller("\r");
  h.Caller("\r");
  EXPECT_EQ(AtPrompt(), -1);
  EXPECT_EQ(h.door.sysopTimeAdjust, -5);
  EXPECT_NE(h.Sent().find("Sysop CHAT ended at 00:03"), std::string::npos);
}

TEST_F(SysopKeysTest, AChatOrShellLongerThanTheWaitStillLetsTheInterruptedInputGoOn) {
  static DoorHarness* harness = nullptr;
  harness = &h;
  h.door.platform.runShell = [](DoorContext&) { harness->Advance(5 * 60 * 1000); };
  h.Caller("12");
  h.Key(kF10);
  h.Caller("back in a while\r", 60000);
  h.Key("\x1b", 4 * 60000);
  h.Caller("\r");  // the chat's closing prompt
  h.Key(kF5);
  h.Caller("\r");  // the shell's closing prompt
  h.Caller("3\r", 30000);
  EXPECT_EQ(h.Run([](DoorContext& door) { InputLine(door, {.maxWait = 240, .echo = true}); }), -1);
  EXPECT_EQ(h.door.inputText, "123");
}

TEST_F(SysopKeysTest, TheKeyboardTimeoutStaysInForceDuringAChat) {
  h.Key(kF10);
  EXPECT_EQ(AtPrompt(), 0);
  EXPECT_NE(h.Sent().find("Keyboard timeout after"), std::string::npos);
}

TEST_F(SysopKeysTest, TheShellHandsTheScreenOverAndTimeInItIsNotIdleness) {
  static DoorHarness* harness = nullptr;
  harness = &h;
  h.door.platform.runShell = [](DoorContext&) { harness->Advance(10 * 60 * 1000); };
  h.Caller("12");
  h.Key(kF5);
  h.Caller("\r");  // "I'm back" prompt
  h.Caller("3\r");
  EXPECT_EQ(AtPrompt(), -1);
  EXPECT_EQ(h.door.inputText, "123");
  EXPECT_NE(h.Sent().find("Sysop has exited to DOS ..."), std::string::npos);
  EXPECT_NE(h.Sent().find("I'm back. Thanks for waiting!"), std::string::npos);
}

TEST_F(SysopKeysTest, TheCallerCannotReachASysopKey) {
  // Raw PC key codes and terminal escape sequences of F5, F8, arrows, Escape.
  h.Caller(std::string("\0?\0B\0H\0P", 8));
  h.Caller("\x1b[A\x1b[B\x1bOS\x1b[19~\x1b[15~\x1b");
  h.Caller("\r");
  EXPECT_EQ(AtPrompt(), -1);
  EXPECT_EQ(h.door.sysopTimeAdjust, 0);
  EXPECT_FALSE(h.door.keyHelpShown);
  EXPECT_EQ(h.door.inputText, "?BHP[A[BOS[19~[15~");
}

// Callers spend most of their time at the menu and the safe's prompts.
TEST_F(SysopKeysTest, TheSysopKeysActAtTheOneKeyWaitsToo) {
  struct Case {
    bool local;
    const char* choice;  // what ends the wait: the caller's key, or the sysop's own in LOCAL
  } cases[] = {{false, "x"}, {true, "q"}};
  for (const Case& c : cases) {
    DoorHarness each;
    if (c.local) each.PrepareLocalSysop();
    else each.PrepareRemoteCaller();
    each.door.minutesLeft = each.door.minutesRemaining = 60;
    each.Key(kUp);
    each.Key(kHome);
    if (!c.local) each.Key("1");  // not a menu choice from a remote node's keyboard
    if (c.local) each.Key(c.choice);
    else each.Caller(c.choice);
    std::string key;
    EXPECT_EQ(each.Run([&](DoorContext& door) { key = WaitKey(door); }), -1) << c.local;
    EXPECT_EQ(key, c.local ? "Q" : "X");
    EXPECT_EQ(each.door.sysopTimeAdjust, -5) << c.local;
    EXPECT_TRUE(each.door.keyHelpShown) << c.local;
  }
  h.Key(kF8);
  EXPECT_EQ(h.Run([](DoorContext& door) { WaitKey(door); }), 0);
  EXPECT_NE(h.Sent().find("Thank you for using "), std::string::npos);
}

// What a sysop types on a monitor reaches the caller only in a chat.
TEST_F(SysopKeysTest, ARemoteSysopsKeyboardTypesOnlyInAChat) {
  h.Keyboard().typesIntoInput = false;
  for (const char* key : {"z", "\b", "\r"}) h.Key(key);
  h.Key(kUp);
  h.Caller("ab");
  h.Key(kF10);
  for (const char* key : {"h", "i", "\r", "\x1b"}) h.Key(key);
  h.Caller("\r");  // the chat's closing prompt
  h.Caller("\r");
  EXPECT_EQ(AtPrompt(), -1);
  EXPECT_EQ(h.door.inputText, "ab");
  EXPECT_EQ(h.door.sysopTimeAdjust, -5);
  std::string sent = h.Sent();
  EXPECT_EQ(sent.find('z'), std::string::npos) << sent;
  ScreenModel during;
  ConsoleWrite(during, std::string_view(sent).substr(0, sent.find("Sysop CHAT ended")));
  EXPECT_EQ(RowText(during, 3).substr(0, 3), "hi ") << sent;
  EXPECT_EQ(during.cells[2 * 80 + 1].attribute, 0x0A);  // the chat's light green
}

}  // namespace
