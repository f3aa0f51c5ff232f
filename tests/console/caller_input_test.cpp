#include "console/caller_input.h"

#include <gtest/gtest.h>

#include "console/status_line.h"
#include "door/door_context.h"
#include "door/system_services.h"
#include "line/memory_line.h"
#include "support/door_harness.h"

namespace {

const InputOptions kAmountInput{.maxWait = 240, .echoForeground = 15, .promptBackground = 7, .promptRow = 18,
                                .promptColumn = 42, .echo = true};

class CallerInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    h.PrepareRemoteCaller();
    h.door.minutesRemaining = 60;
    h.door.dropFileKind = DropFileKind::gtUser;  // a drop file that is not written back keeps the end quiet
  }
  // Runs one InputLine; returns the exit code (-1 when it returned).
  int Input(const InputOptions& options) {
    return h.Run([&](DoorContext& door) { InputLine(door, options); });
  }
  std::string Screen() {
    std::string text;
    for (int row = 1; row <= 23; ++row) text += h.Row(row) + "\n";
    return text;
  }
  DoorHarness h;
};

TEST_F(CallerInputTest, TypedLineIsEchoedAndReturned) {
  h.Caller("12");
  h.Caller("3\r");
  EXPECT_EQ(Input(kAmountInput), -1);
  EXPECT_EQ(h.door.inputText, "123");
  EXPECT_EQ(h.Row(18).substr(41, 3), "123");
  EXPECT_EQ(h.door.cursorCol, 1);  // Enter moved both screens to a new line
  ScreenModel caller = h.CallerScreen();
  EXPECT_EQ(RowText(caller, 18).substr(41, 3), "123");
  EXPECT_EQ(caller.cells[17 * 80 + 41].attribute, 0x0F);  // the echo's white
  EXPECT_EQ(ShownDifference(caller, h.door.screen), "");
}

// The prompt leaves the caller's cursor where the echo goes: the colour
// goes once, then every digit as itself and a backspace as BS SP BS; the
// screen shows what the door's own screen shows.
TEST_F(CallerInputTest, ATypedCharacterGoesAsItselfOnceTheCallersScreenHasItsPlaceAndColour) {
  h.Caller("12\b3\r");
  EXPECT_EQ(Input(kAmountInput), -1);
  EXPECT_EQ(h.door.inputText, "13");
  std::string sent = h.Sent();
  EXPECT_NE(sent.find("\x1b[1;37;40m12\b \b3\x1b[0m\r\n"), std::string::npos) << sent;
  EXPECT_EQ(ShownDifference(h.CallerScreen(), h.door.screen), "");
}

TEST_F(CallerInputTest, OnlyPrintableAsciiIsAccepted) {
  std::string noise;
  for (int code = 1; code < 256; ++code)
    if (code != 8 && code != 13 && code != 127) noise += static_cast<char>(code);
  noise += std::string("\0", 1);
  h.Caller(noise);
  h.Caller("\r");
  EXPECT_EQ(Input({.echo = true}), -1);
  std::string expected;
  for (int code = 32; code < 127; ++code) expected += static_cast<char>(code);
  // The words wrapped, so compare the whole input without the blanks.
  std::string got = h.door.inputText;
  std::erase(got, ' ');
  std::erase(expected, ' ');
  EXPECT_EQ(got, expected);
}

TEST(CallerInputLines, EnterOnAnEmptyLineMovesDownUnlessTheNewLineIsSuppressed) {
  for (bool suppress : {false, true}) {
    DoorHarness h;
    h.PrepareRemoteCaller();
    h.door.minutesRemaining = 60;
    h.door.cursorRow = 5;
    h.door.cursorCol = 10;
    h.door.suppressInputNewline = suppress;
    h.Caller("\r");
    EXPECT_EQ(h.Run([](DoorContext& door) { InputLine(door, {.echo = true}); }), -1);
    EXPECT_EQ(h.door.inputText, "");
    EXPECT_FALSE(h.door.suppressInputNewline);
    EXPECT_EQ(h.door.cursorRow, suppress ? 5 : 6);
    EXPECT_EQ(h.Sent().find("\r\n") != std::string::npos, !suppress);
  }
}

TEST(CallerInputLines, AStarIsDroppedOnlyInFossilMode) {
  for (bool fossil : {false, true}) {
    DoorHarness h;
    h.PrepareRemoteCaller();
    h.door.minutesRemaining = 60;
    h.door.fossilMode = fossil;
    h.Caller("a*b\r");
    EXPECT_EQ(h.Run([](DoorContext& door) { InputLine(door, {.echo = true}); }), -1);
    EXPECT_EQ(h.door.inputText, fossil ? "ab" : "a*b");
  }
}

// The caller's Backspace key sends 8 or, from most terminals, DEL.
TEST(CallerInputBackspace, FromEitherSideRemovesTheLastCharacter) {
  for (const char* callerBackspace : {"\b", "\x7f"}) {
    SCOPED_TRACE(int(callerBackspace[0]));
    DoorHarness h;
    h.PrepareRemoteCaller();
    h.door.minutesRemaining = 60;
    h.Caller(std::string("ab") + callerBackspace);
    h.Key("c");
    h.Key("\b");
    h.Caller("d\r");
    EXPECT_EQ(h.Run([](DoorContext& door) { InputLine(door, kAmountInput); }), -1);
    EXPECT_EQ(h.door.inputText, "ad");
    EXPECT_EQ(h.Row(18).substr(41, 3), "ad ");
    EXPECT_EQ(RowText(h.CallerScreen(), 18).substr(41, 3), "ad ");
    EXPECT_EQ(ShownDifference(h.CallerScreen(), h.door.screen), "");
    EXPECT_EQ(h.Sent().find('\x7f'), std::string::npos);
  }
}

TEST_F(CallerInputTest, WithTheLocalDisplayOffABackspaceStillStepsTheCallerBack) {
  h.door.localEcho = false;  // as a drop file with the screen display off leaves it
  h.Caller("12\b3\r");
  EXPECT_EQ(Input(kAmountInput), -1);
  EXPECT_EQ(h.door.inputText, "13");
  EXPECT_EQ(RowText(h.CallerScreen(), 18).substr(41, 3), "13 ");  // "3" where the "2" was
  EXPECT_EQ(ShownDifference(h.CallerScreen(), h.door.screen), "");
}

TEST_F(CallerInputTest, BackspaceAcrossAWrappedLineLandsAtTheEndOfTheLineAbove) {
  h.door.cursorRow = 5;
  h.door.cursorCol = 1;
  std::string first = std::string(70, 'a') + " " + std::string(8, 'b');  // 79 columns, then the wrap
  h.Caller(first + "cc");
  h.Caller("\b\b\b\b\b\b\b\b\b\b");  // the ten characters of the carried word
  h.Caller("\b");                    // now on the line above: removes the blank
  h.Caller("\r");
  EXPECT_EQ(Input({.echo = true}), -1);
  EXPECT_EQ(h.door.inputText, std::string(70, 'a'));
  EXPECT_EQ(h.Row(6).substr(0, 10), std::string(10, ' '));
}

TEST_F(CallerInputTest, BackspaceIntoTheFirstLineOfAPositionedPromptLandsAfterItsText) {
  // The cursor is elsewhere when the amount prompt at row 18, column 42 starts.
  h.door.cursorRow = 3;
  h.door.cursorCol = 5;
  h.Caller(std::string(30, 'a') + " bbbbbbb");  // columns 42-79, then the wrap
  h.Caller("\b\b\b\b\b\b\b\b");               // the carried word and the blank
  h.Caller("c\r");
  EXPECT_EQ(Input(kAmountInput), -1);
  EXPECT_EQ(h.door.inputText, std::string(30, 'a') + "c");
  EXPECT_EQ(h.Row(18).substr(41, 32), std::string(30, 'a') + "c ");
  ScreenModel caller = h.CallerScreen();
  EXPECT_EQ(RowText(caller, 18).substr(41, 32), std::string(30, 'a') + "c ");
  EXPECT_EQ(caller.cells[17 * 80 + 71].attribute, 0x0F);
  EXPECT_EQ(ShownDifference(caller, h.door.screen), "");
}

TEST_F(CallerInputTest, WordWrapCarriesThePartialWordToTheNextRow) {
  h.door.cursorRow = 5;
  h.door.cursorCol = 1;
  h.Caller(std::string(75, 'a') + " wrapped\r");
  EXPECT_EQ(Input({.echo = true}), -1);
  EXPECT_EQ(h.door.inputText, std::string(75, 'a') + " wrapped");
  EXPECT_EQ(h.Row(5).substr(75, 5), "     ");
  EXPECT_EQ(h.Row(6).substr(0, 7), "wrapped");
}

TEST_F(CallerInputTest, MaxLengthRefusesWithABellOrEndsTheInput) {
  h.Caller("1234\r");
  EXPECT_EQ(Input({.maxLength = 3, .echo = true}), -1);
  EXPECT_EQ(h.door.inputText, "123");
  EXPECT_NE(h.Sent().find('\a'), std::string::npos);

  DoorHarness auto_;
  auto_.PrepareRemoteCaller();
  auto_.door.minutesRemaining = 60;
  auto_.Caller("1234");
  EXPECT_EQ(auto_.Run([](DoorContext& door) { InputLine(door, {.maxLength = 3, .autoEnter = true, .echo = true}); }), -1);
  EXPECT_EQ(auto_.door.inputText, "123");
  EXPECT_EQ(auto_.door.line->received.size(), 1u);  // the "4" is still waiting
}

TEST_F(CallerInputTest, TheLocalKeyWinsWhenBothSidesTypeInOnePass) {
  h.door.line->received.push_back('c');
  h.door.localKeys.push_back("k");
  h.Caller("\r");
  EXPECT_EQ(Input({.echo = true}), -1);
  // The caller's "c" of the same pass is dropped, as the local key is taken.
  EXPECT_EQ(h.door.inputText.substr(0, 1), "k");
}

TEST_F(CallerInputTest, MaxWaitGivesMinusOne) {
  h.Caller("12", 30000);
  int64_t before = h.Clock().MonotonicMs();
  EXPECT_EQ(Input({.maxWait = -100, .echo = true}), -1);  // its absolute value counts
  EXPECT_EQ(h.door.inputText, "-1");
  int64_t waited = (h.Clock().MonotonicMs() - before) / 1000;
  EXPECT_GE(waited, 101);
  EXPECT_LE(waited, 110);
}

TEST_F(CallerInputTest, TheKeyboardTimeoutComesFirstWhenItEqualsMaxWait) {
  EXPECT_EQ(Input(kAmountInput), 0);
  EXPECT_NE(h.Sent().find("Keyboard timeout after 4.0 minutes"), std::string::npos);
}

TEST_F(CallerInputTest, KeyboardTimeoutEndsTheDoorAfter241SecondsOfSilence) {
  int64_t before = h.Clock().MonotonicMs();
  EXPECT_EQ(Input({.echo = true}), 0);
  int64_t silent = (h.Clock().MonotonicMs() - before) / 1000;
  EXPECT_GE(silent, 241);
  EXPECT_LE(silent, 246);  // plus the three-second pause before the farewell
  EXPECT_NE(h.Sent().find("Keyboard timeout after 4.0 minutes . . ."), std::string::npos);
  EXPECT_NE(h.Sent().find("Thank you for using "), std::string::npos);
}

TEST_F(CallerInputTest, KeyboardTimeoutBelowSixtySecondsMeansFiveMinutes) {
  h.door.keyboardTimeout = 30;
  EXPECT_EQ(Input({.echo = true}), 0);
  EXPECT_EQ(h.door.keyboardTimeout, 300);
  EXPECT_NE(h.Sent().find("Keyboard timeout after 5.0 minutes . . ."), std::string::npos);
}

TEST_F(CallerInputTest, SilenceAcrossMidnightStillTimesOut) {
  h.SetClock(23, 58, 0);
  h.door.minutesLeft = 600;
  h.door.doorStartMinute = 23 * 60 + 58;
  h.door.logonMinute = h.door.doorStartMinute;
  int64_t before = h.Clock().MonotonicMs();
  EXPECT_EQ(Input({.echo = true}), 0);
  EXPECT_LT((h.Clock().MonotonicMs() - before) / 1000, 250);
  EXPECT_NE(h.Sent().find("Keyboard timeout after"), std::string::npos);
}

TEST_F(CallerInputTest, TheStatusLineIsRedrawnOnceAtEachThirtySecondMark) {
  h.SetClock(10, 0, 5);
  ToggleKeyHelp(h.door);
  EXPECT_EQ(Input({.maxWait = 20, .echo = true}), -1);  // until 10:00:26
  EXPECT_TRUE(h.door.keyHelpShown);

  // At 10:00:30 the refresh runs, then the sysop shows the key help again and
  // the caller types in the same second: the help stays.
  h.Key(std::string("\0G", 2), 4000);
  h.Caller("a");
  EXPECT_EQ(Input({.maxWait = 5, .echo = true}), -1);
  EXPECT_TRUE(h.door.keyHelpShown);
  EXPECT_EQ(h.Line().fromCaller, "");
}

// Between its time rules a node sleeps. Nobody watching, the 30-second
// refresh wakes it no more: a silent caller costs the port-reset windows'
// passes and the input's own end, which comes when it always did.
TEST_F(CallerInputTest, ANodeNobodyWatchesWakesOnlyForItsTimeRules) {
  int64_t waits[2] = {};
  for (bool watched : {false, true}) {
    SCOPED_TRACE(watched ? "watched" : "nobody watching");
    DoorHarness h;
    h.PrepareRemoteCaller();
    h.door.dropFileKind = DropFileKind::gtUser;
    h.Keyboard().showsScreen = watched;
    int64_t before = h.Clock().MonotonicMs();
    EXPECT_EQ(h.Run([](DoorContext& door) { InputLine(door, {.maxWait = 200, .echo = true}); }), -1);
    EXPECT_EQ(h.door.inputText, "-1");
    EXPECT_EQ((h.Clock().MonotonicMs() - before) / 1000, 201);  // given up at 10:03:21
    EXPECT_EQ(h.Row(25).substr(74, 5), watched ? "10:03" : "10:00");
    waits[watched] = h.Clock().WaitCount();
  }
  // Two port-reset windows of about seven waits each (a pass a second, the
  // closes and opens), and the end; watched, one more at each of six marks.
  EXPECT_LE(waits[false], 16);
  EXPECT_EQ(waits[true], waits[false] + 6);
}

TEST_F(CallerInputTest, AMonitorThatAttachesSeesTheStatusLineUpToDateAtOnce) {
  h.Keyboard().showsScreen = false;
  h.door.minutesLeft = 60;
  h.MonitorAttaches(95'000);  // 10:01:35
  h.Caller("\r");
  EXPECT_EQ(Input({.echo = true}), -1);
  EXPECT_EQ(h.Row(25).substr(74, 5), "10:01");
  EXPECT_EQ(h.Row(25).substr(70, 3), " 59");  // minutes left
}

// The day's time runs out at the minute mark itself, across midnight too,
// although nothing else wakes the node (nobody watches, the keyboard waits long).
TEST(CallerInputTimeLimit, TheDaysTimeEndsTheCallAtItsMinuteMark) {
  struct Case {
    int hour, minute, second;
    int64_t expiresAfterSeconds;
  } cases[] = {{10, 0, 20, 100}, {23, 59, 30, 90}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hour);
    DoorHarness h;
    h.PrepareRemoteCaller();
    h.door.dropFileKind = DropFileKind::gtUser;
    h.Keyboard().showsScreen = false;
    h.door.keyboardTimeout = 600;
    h.SetClock(c.hour, c.minute, c.second);
    h.door.doorStartMinute = h.door.logonMinute = static_cast<int16_t>(c.hour * 60 + c.minute);
    h.door.minutesLeft = 3;  // one minute is left two minute marks from now
    int64_t before = h.Clock().MonotonicMs();
    EXPECT_EQ(h.Run([](DoorContext& door) { InputLine(door, {.echo = true}); }), 0);
    EXPECT_NE(h.Sent().find("Sorry, but your time has expired!"), std::string::npos);
    EXPECT_EQ((h.Clock().MonotonicMs() - before) / 1000, c.expiresAfterSeconds);
  }
}

TEST_F(CallerInputTest, OneMinuteLeftSendsTheCallerOff) {
  h.door.minutesLeft = 1;  // the check counts the minutes itself
  h.Caller("x");
  EXPECT_EQ(Input({.echo = true}), 0);
  EXPECT_NE(h.Sent().find("Sorry, but your time has expired!"), std::string::npos);
}

TEST_F(CallerInputTest, HangUpAtThePromptEndsTheDoorThroughCarrierLoss) {
  h.HangUp(5000);
  EXPECT_EQ(Input(kAmountInput), 0);
  EXPECT_NE(Screen().find("Carrier lost ... Loading Test BBS"), std::string::npos) << Screen();
}

TEST_F(CallerInputTest, AFullLineStoreRefusesFurtherCharacters) {
  std::string word = std::string(9, 'w') + " ";
  std::string flood;
  for (int i = 0; i < 200; ++i) flood += word;  // far more than 21 rows
  h.Caller(flood + "\r");
  EXPECT_EQ(Input({.echo = true}), -1);
  EXPECT_LE(h.door.inputText.size(), 21u * 80u);
  EXPECT_GE(h.door.inputText.size(), 20u * 70u);
}

// The port is closed and opened again only while the caller has been silent
// for 50-55 or 110-115 seconds, and never for a sysop alone at the console.
struct PortResetCase {
  const char* name;
  bool localMode;
  const char* callerBaud;
  bool expectResets;
};

class PortResetTest : public ::testing::TestWithParam<PortResetCase> {
 protected:
  static std::vector<int32_t>& OpenedAt() {
    static std::vector<int32_t> seconds;
    return seconds;
  }
  static DoorHarness*& Harness() {
    static DoorHarness* harness = nullptr;
    return harness;
  }
  static std::unique_ptr<CallerLine> RecordingOpen(DoorContext& door, int port, bool fossil) {
    OpenedAt().push_back(SecondsOfDay(door));
    return OpenMemoryLine(Harness()->Line(), port, fossil);
  }
};

TEST_P(PortResetTest, ResetsHappenOnlyInsideTheSilenceWindows) {
  const PortResetCase& c = GetParam();
  DoorHarness h;
  h.PrepareRemoteCaller();
  h.door.minutesRemaining = 60;
  h.door.localMode = c.localMode;
  h.door.callerBaud = c.callerBaud;
  Harness() = &h;
  OpenedAt().clear();
  h.door.platform.openLine = RecordingOpen;
  int32_t start = SecondsOfDay(h.door);
  EXPECT_EQ(h.Run([](DoorContext& door) { InputLine(door, {.maxWait = 130, .echo = true}); }), -1);
  EXPECT_EQ(h.door.inputText, "-1");
  if (!c.expectResets) {
    EXPECT_TRUE(OpenedAt().empty());
    return;
  }
  int inFirst = 0, inSecond = 0;
  for (int32_t at : OpenedAt()) {
    // Passes fall on second marks, and the two seconds of 36 ticks between
    // close and open end just before the next mark.
    int32_t idleAtClose = at - start - 1;
    bool first = idleAtClose >= 50 && idleAtClose <= 55, second = idleAtClose >= 110 && idleAtClose <= 115;
    EXPECT_TRUE(first || second) << "reset after " << idleAtClose << " seconds of silence";
    inFirst += first;
    inSecond += second;
  }
  EXPECT_GE(inFirst, 2);  // every pass inside a window resets once more
  EXPECT_GE(inSecond, 2);
  EXPECT_EQ(h.Line().closeCount, static_cast<int>(OpenedAt().size()));
  EXPECT_FALSE(h.door.localMode);
  EXPECT_TRUE(h.door.carrierEventArmed);
}

INSTANTIATE_TEST_SUITE_P(
    Callers, PortResetTest,
    ::testing::Values(PortResetCase{"Remote", 0, "38400", true},
                      // a local logon the BBS reported with a rate: the port is taken up after all
                      PortResetCase{"LocalModeWithARate", 1, "38400", true},
                      PortResetCase{"SysopAlone", 1, "LOCAL", false}),
    [](const ::testing::TestParamInfo<PortResetCase>& test) { return std::string(test.param.name); });

TEST(PortResetKeys, WhatTheCallerTypedJustBeforeAResetIsKept) {
  // At 51.99 seconds the door has taken the bytes in, between two resets.
  for (int64_t silenceMs : {50'500, 51'990, 110'200}) {
    DoorHarness h;
    h.PrepareRemoteCaller();
    h.door.minutesRemaining = 60;
    h.Caller("75\r", silenceMs);
    EXPECT_EQ(h.Run([](DoorContext& door) { InputLine(door, {.echo = true}); }), -1);
    EXPECT_EQ(h.door.inputText, "75") << "after " << silenceMs << " ms";
    EXPECT_GE(h.Line().closeCount, 1);
  }
}

TEST(PortResetFailure, AFossilDriverThatStopsAnsweringEndsTheDoor) {
  DoorHarness h;
  h.PrepareRemoteCaller();
  h.door.minutesRemaining = 60;
  h.door.dropFileKind = DropFileKind::gtUser;
  h.door.fossilMode = true;
  h.Line().opens = false;  // the driver is gone when the port is opened again
  int64_t before = h.Clock().MonotonicMs();
  EXPECT_EQ(h.Run([](DoorContext& door) { InputLine(door, {.echo = true}); }), 0);
  int64_t seconds = (h.Clock().MonotonicMs() - before) / 1000;
  EXPECT_GE(seconds, 50 + 2 + 5 - 1);
  EXPECT_LE(seconds, 55 + 2 + 5 + 1);
  EXPECT_NE(h.Row(10).find("Fossil driver not initialized!"), std::string::npos) << h.Row(10);
}

TEST(PortResetFailure, NoCarrierAfterTheResetIsACarrierLoss) {
  DoorHarness h;
  h.PrepareRemoteCaller();
  h.door.minutesRemaining = 60;
  h.door.dropFileKind = DropFileKind::gtUser;
  h.Line().opens = false;  // a direct port that does not open has no carrier
  EXPECT_EQ(h.Run([](DoorContext& door) { InputLine(door, {.echo = true}); }), 0);
  EXPECT_TRUE(h.door.inCarrierLost);
  EXPECT_NE(h.Row(10).find("Carrier lost ..."), std::string::npos) << h.Row(10);
}

TEST(KeyCode, PutsTheFirstCharacterLowAndTheSecondHigh) {
  DoorHarness h;
  KeyCode(h.door, "A");
  EXPECT_EQ(h.door.lastKeyCode, 65);
  KeyCode(h.door, std::string("\0H", 2));
  EXPECT_EQ(static_cast<uint16_t>(h.door.lastKeyCode), 0x4800);
  KeyCode(h.door, "");
  EXPECT_EQ(h.door.lastKeyCode, 0);
}

}  // namespace

namespace {

// A flood of random bytes at a prompt: only printable ASCII is taken, the
// input stays bounded and the door still answers the Enter that follows.
TEST(CallerInputFlood, AQuarterMegabyteOfNoiseIsFilteredAndBounded) {
  DoorHarness h;
  h.PrepareRemoteCaller();
  h.door.minutesRemaining = 60;
  std::string noise;
  uint32_t seed = 12345;
  while (noise.size() < 256 * 1024) {
    seed = seed * 1103515245u + 12345u;
    char c = static_cast<char>(seed >> 24);
    if (c != '\r') noise += c;
  }
  for (size_t at = 0; at < noise.size(); at += 4096) h.Caller(noise.substr(at, 4096));
  h.Caller("\r");
  EXPECT_EQ(h.Run([](DoorContext& door) { InputLine(door, {.echo = true}); }), -1);
  EXPECT_LE(h.door.inputText.size(), 21u * 80u);
  EXPECT_GT(h.door.inputText.size(), 1000u);
  EXPECT_TRUE(h.Line().fromCaller.empty());  // every byte of the flood was taken in
  EXPECT_GT(h.Sent().size(), noise.size() / 4);
  for (char c : h.door.inputText) EXPECT_TRUE(c >= 32 && c < 127 + 1 && static_cast<unsigned char>(c) < 128);
  for (int row = 1; row <= 25; ++row)
    for (char c : h.Row(row)) EXPECT_FALSE(c == '\x1b') << row;
}

}  // namespace
