/*
 * Drives the key prompts and the ANSI file display through a harness that plays the caller's line,
 * the sysop's keyboard and the clock. Keys are queued first, then the code under test runs inside
 * h.Run, and the tests read back the bytes sent, the local screen and the door's fields. Run gives
 * -1 when its body reaches the end; a timeout or a lost carrier ends the door with 0, an
 * unreadable file with 1.
 */
#include "console/prompts.h"

#include <gtest/gtest.h>

#include "door/door_context.h"
#include "door/system_services.h"
#include "screens/ansi_file.h"
#include "support/door_harness.h"

namespace {

class PromptsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    h.PrepareRemoteCaller();
    h.door.minutesRemaining = 60;
    h.door.dropFileKind = DropFileKind::gtUser;
  }
  DoorHarness h;
};

TEST_F(PromptsTest, PressEnterOnRow23BreaksTheLineThenPromptsAndRestoresTheCursor) {
  h.door.cursorRow = 23;
  h.door.cursorCol = 5;
  // The x is not Enter, so the prompt has to drop it and go on waiting for the "\r".
  h.Caller("x\r");
  EXPECT_EQ(h.Run([](DoorContext& door) { PressEnter(door); }), -1);
  std::string sent = h.Sent();
  size_t lineBreak = sent.find("\r\n\r\n");  // NewLines at row 23 sends two
  size_t prompt = sent.find("Press (");
  ASSERT_NE(lineBreak, std::string::npos);
  ASSERT_NE(prompt, std::string::npos);
  EXPECT_LT(lineBreak, prompt);
  EXPECT_NE(sent.find("\x1b[5;37;40mENTER"), std::string::npos) << sent;
  EXPECT_EQ(h.door.cursorRow, 23);
  EXPECT_EQ(h.door.cursorCol, 1);
  EXPECT_EQ(h.Row(23), std::string(80, ' '));
  EXPECT_EQ(sent.find('x'), std::string::npos);  // nothing typed is shown
}

// Without ANSI no cursor address can be sent, so spaces do the centring: the prompt is 27
// characters wide, and 27 blanks before it leave 26 after it on an 80-column row.
TEST_F(PromptsTest, PressEnterWithoutAnsiPadsThePlainPrompt) {
  h.door.ansiDetected = false;
  h.Caller("\r");
  EXPECT_EQ(h.Run([](DoorContext& door) { PressEnter(door); }), -1);
  EXPECT_NE(h.Sent().find(std::string(27, ' ') + " Press (ENTER) to Continue "), std::string::npos);
  EXPECT_EQ(h.Sent().find('\x1b'), std::string::npos);
}

TEST_F(PromptsTest, PollInputNeverWaitsAndIgnoresTheStarUnderFossil) {
  EXPECT_EQ(h.Run([](DoorContext& door) { PollInput(door); }), -1);
  // With no key waiting, the poll reports empty text and key code 0 instead of blocking.
  EXPECT_EQ(h.door.inputText, "");
  EXPECT_EQ(h.door.lastKeyCode, 0);
  h.door.line->received.push_back('*');
  h.door.fossilMode = true;
  h.Run([](DoorContext& door) { PollInput(door); });
  EXPECT_EQ(h.door.inputText, "");
  h.door.line->received.push_back('*');
  h.door.fossilMode = false;
  h.Run([](DoorContext& door) { PollInput(door); });
  EXPECT_EQ(h.door.inputText, "*");
}

TEST_F(PromptsTest, WaitKeyReturnsTheFirstCallerKeyUpperCased) {
  h.Caller("q", 3000);
  std::string key;
  EXPECT_EQ(h.Run([&](DoorContext& door) { key = WaitKey(door); }), -1);
  EXPECT_EQ(key, "Q");
}

TEST_F(PromptsTest, TheCallersDelIsABackspaceToTheOneKeyPoll) {
  h.door.line->received.push_back(0x7f);
  h.Run([](DoorContext& door) { PollInput(door); });
  EXPECT_EQ(h.door.inputText, "\b");
  EXPECT_EQ(h.door.lastKeyCode, 8);
}

TEST_F(PromptsTest, WaitKeyTimesOutAfterTheKeyboardTimeoutAndBlocksMeanwhile) {
  int64_t before = h.Clock().MonotonicMs();
  EXPECT_EQ(h.Run([](DoorContext& door) { WaitKey(door); }), 0);
  int64_t seconds = (h.Clock().MonotonicMs() - before) / 1000;
  // The timeout is 4.0 minutes, or 240 seconds; the bounds allow one to six seconds beyond it.
  EXPECT_GE(seconds, 241);
  EXPECT_LE(seconds, 246);
  EXPECT_NE(h.Sent().find("Keyboard timeout after 4.0 minutes . . ."), std::string::npos);
  // About one wake-up a second, not a spin (the port resets add a few).
  EXPECT_LT(h.Clock().WaitCount(), 400);
}

TEST_F(PromptsTest, AnsiFileGoesOutInChunksOf256) {
  std::string art(300, 'a');
  h.WriteFile("SCREEN.ANS", art);
  h.ClearSent();
  // The name is given in lower case with blanks around it and still finds SCREEN.ANS, so it is
  // trimmed and matched without regard to case.
  EXPECT_EQ(h.Run([](DoorContext& door) { ShowAnsiFile(door, " screen.ans ", 1); }), -1);
  EXPECT_EQ(h.Sent(), art);
  EXPECT_EQ(h.Line().sendSizes, (std::vector<size_t>{256, 44}));
  EXPECT_EQ(h.door.screen.regionBottom, 23);
}

TEST_F(PromptsTest, AnsiFileStopsOnTheCallersXUnlessNoAbort) {
  h.WriteFile("SAFE.ANS", std::string(600, 'a'));
  h.ClearSent();
  h.door.line->received.push_back('x');
  h.Run([](DoorContext& door) { ShowAnsiFile(door, "SAFE.ANS", 0); });
  // Nothing at all goes out, because the key is looked at before the first chunk is sent. The last
  // argument decides: 0 lets a key stop the file, 1 does not.
  EXPECT_EQ(h.Sent().size(), 0u);
  h.door.line->received.push_back('x');
  h.Run([](DoorContext& door) { ShowAnsiFile(door, "SAFE.ANS", 1); });
  EXPECT_EQ(h.Sent().size(), 600u);
  EXPECT_EQ(h.door.line->received.size(), 1u);  // still queued for the next prompt
}

TEST_F(PromptsTest, AnsiFileChunksEndAtTheFileEnd) {
  // A file of exactly 256 or 512 bytes must not end with an empty send, and an empty file sends
  // nothing.
  struct Case { size_t size; std::vector<size_t> chunks; } cases[] = {
      {0, {}}, {1, {1}}, {256, {256}}, {257, {256, 1}}, {512, {256, 256}},
  };
  for (const Case& c : cases) {
    // A fresh harness for each size keeps the record of sends and the cursor from carrying over.
    DoorHarness each;
    each.PrepareRemoteCaller();
    each.WriteFile("SCREEN.ANS", std::string(c.size, 'a'));
    each.ClearSent();
    EXPECT_EQ(each.Run([](DoorContext& door) { ShowAnsiFile(door, "SCREEN.ANS", 0); }), -1);
    EXPECT_EQ(each.Line().sendSizes, c.chunks) << c.size;
  }
}

// A local key need not be an X to stop the file. Unlike the caller's X, it is taken from its queue
// even when it may not stop anything.
TEST_F(PromptsTest, AnsiFileTakesALocalKeyAndStopsOnItOnlyWhenAllowed) {
  h.WriteFile("SAFE.ANS", std::string(600, 'a'));
  h.ClearSent();
  h.door.localKeys.push_back("a");
  h.Run([](DoorContext& door) { ShowAnsiFile(door, "SAFE.ANS", 1); });
  EXPECT_EQ(h.Sent().size(), 600u);
  EXPECT_TRUE(h.door.localKeys.empty());  // swallowed
  h.ClearSent();
  h.door.localKeys.push_back("a");
  h.Run([](DoorContext& door) { ShowAnsiFile(door, "SAFE.ANS", 0); });
  EXPECT_EQ(h.Sent().size(), 0u);
}

// A file that opens but cannot be read is logged at a door-core stage.
TEST_F(PromptsTest, AnAnsiFileThatCannotBeReadIsLogged) {
  const std::string unreadable = "/proc/self/mem";  // opens, but reading offset 0 fails
  if (!FileExists(unreadable)) GTEST_SKIP() << unreadable << " cannot be opened here";
  EXPECT_EQ(h.Run([&](DoorContext& door) { ShowAnsiFile(door, unreadable, 1); }), 1);
  std::string log = h.ReadFile("LINTEL.ERR");
  // This must be an ASSERT: the prefix is 28 characters long, and on a shorter log the substr
  // below would throw instead of failing the test. The stoi then skips the blanks before the
  // number.
  ASSERT_EQ(log.substr(0, 28), "Lintel: ERROR #  57  in Line") << log;
  int location = std::stoi(log.substr(28));
  EXPECT_TRUE(location >= 1000 && location <= 1220) << log;
  EXPECT_EQ(h.Sent().find('a'), std::string::npos);
}

TEST_F(PromptsTest, AMissingAnsiFileIsReportedAndTheDoorGoesOn) {
  int64_t before = h.Clock().MonotonicMs();
  EXPECT_EQ(h.Run([](DoorContext& door) { ShowAnsiFile(door, "NONE.ANS", 1); }), -1);
  EXPECT_NE(h.Sent().find("File not found!"), std::string::npos);
  EXPECT_NE(h.Sent().find('\a'), std::string::npos);
  // The message stays up for about two seconds of the harness's clock before the door goes on.
  EXPECT_GE(h.Clock().MonotonicMs() - before, 1900);
}

TEST_F(PromptsTest, AHangUpInTheMiddleOfAScreenEndsTheDoor) {
  h.WriteFile("BIG.ANS", std::string(2000, 'a'));
  // The line drops inside the second 256-byte chunk, so fewer than 600 of the 2000 bytes may go
  // out before the door ends.
  h.Line().hangUpAfterBytes = 300;
  EXPECT_EQ(h.Run([](DoorContext& door) { ShowAnsiFile(door, "BIG.ANS", 1); }), 0);
  EXPECT_LT(h.Sent().size(), 600u);
  EXPECT_EQ(h.Row(10).substr(19, 16), "Carrier lost ...");
}

}  // namespace
