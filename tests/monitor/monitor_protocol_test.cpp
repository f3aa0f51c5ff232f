/*
 * Checks the byte format between a door and its monitors without a socket: values are encoded into
 * frames, fed to a FrameReader, taken out with NextFrame and decoded again. The reader keeps its
 * state between calls, so frames may arrive in pieces. A bad header breaks it for good, while a
 * short frame merely waits for more bytes. Payloads are checked separately, when they are decoded.
 */
#include "monitor/monitor_protocol.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Builds a header by hand, since the tests need types and lengths that no proper frame has: the
// type byte, then the length with its lowest byte first. A length of 4009 is 0x0FA9 and gives a9
// 0f 00 00.
std::string Header(uint8_t type, uint32_t length) {
  std::string header(1, static_cast<char>(type));
  for (int i = 0; i < 4; ++i) header += static_cast<char>((length >> (8 * i)) & 0xFF);
  return header;
}

TEST(MonitorProtocolTest, HelloAndScreenSurviveTheWireInPieces) {
  MonitorHello hello{.node = 7, .processId = 4242, .minutesRemaining = -3, .activitySeconds = 90,
                     .caller = "J\x94rg M\x81ller", .activity = "safe"};
  ScreenModel screen;
  ConsoleWrite(screen, "\x1b[1;33;44mHello\x07");
  SetCursor(screen, 24, 80);
  std::string stream = EncodeFrame(MonitorFrameType::kHello, EncodeHello(hello)) +
                       EncodeFrame(MonitorFrameType::kScreen, EncodeScreen(screen)) +
                       EncodeFrame(MonitorFrameType::kKey, std::string("\0H", 2));
  FrameReader reader;
  std::vector<MonitorFrame> frames;
  for (char byte : stream) {  // one byte at a time: every cut of every frame
    ASSERT_TRUE(FeedFrames(reader, std::string(1, byte)));
    while (std::optional<MonitorFrame> frame = NextFrame(reader)) frames.push_back(*frame);
  }
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_FALSE(FramePending(reader));
  EXPECT_EQ(DecodeHello(frames[0].payload), hello);
  ScreenModel shown;
  ASSERT_TRUE(DecodeScreen(frames[1].payload, shown));
  EXPECT_EQ(shown.cells, screen.cells);
  EXPECT_EQ(shown.cursorRow, 24);
  EXPECT_EQ(shown.cursorCol, 80);
  EXPECT_EQ(shown.bellCount, 1u);
  EXPECT_EQ(frames[2].type, MonitorFrameType::kKey);
  EXPECT_EQ(frames[2].payload, std::string("\0H", 2));
}

TEST(MonitorProtocolTest, GarbageBreaksTheStreamAsSoonAsItsHeaderIsWhole) {
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"unknown type", Header(0, 0)},
      {"unknown type above the last", Header(99, 1) + "x"},
      {"a key of three bytes", Header(3, 3) + "abc"},
      {"a detach with a payload", Header(4, 1) + "x"},
      {"a frame of four gigabytes", Header(2, 0xFFFFFFFF)},
      {"a screen one byte too long", Header(2, 4009)},
      {"text where a frame belongs", "GET / HTTP/1.0\r\n\r\n"},
      {"a good key, then garbage", Header(3, 1) + "a" + Header(77, 0)},
  };
  for (const Case& c : cases) {
    FrameReader reader;
    FeedFrames(reader, c.bytes);
    // Takes out whatever was good before the fault: the last case yields the key "a" and then
    // breaks at type 77. The text case breaks because its G is read as type 71.
    while (NextFrame(reader)) {
    }
    EXPECT_TRUE(reader.broken) << c.what;
    EXPECT_FALSE(FeedFrames(reader, Header(4, 0))) << c.what << ": nothing more is read";
    EXPECT_FALSE(NextFrame(reader)) << c.what;
  }
}

TEST(MonitorProtocolTest, ATornFrameWaitsForItsRest) {
  FrameReader reader;
  std::string screen = EncodeFrame(MonitorFrameType::kScreen, EncodeScreen(ScreenModel{}));
  ASSERT_TRUE(FeedFrames(reader, screen.substr(0, 100)));
  EXPECT_FALSE(NextFrame(reader));
  EXPECT_TRUE(FramePending(reader));  // a peer that goes now left half a frame
  ASSERT_TRUE(FeedFrames(reader, screen.substr(100)));
  EXPECT_TRUE(NextFrame(reader));
}

TEST(MonitorProtocolTest, BadPayloadsAreRefused) {
  ScreenModel screen;
  ConsoleWrite(screen, "kept");
  EXPECT_FALSE(DecodeScreen(std::string(4007, 'x'), screen));
  EXPECT_EQ(RowText(screen, 1).substr(0, 4), "kept");
  std::string wild = EncodeScreen(ScreenModel{});
  // The cursor row follows 4000 bytes of cells. A row of 200 is pulled back to the last row, and
  // the screen is still accepted.
  wild[4000] = static_cast<char>(200);  // cursor row far off the screen
  ASSERT_TRUE(DecodeScreen(wild, screen));
  EXPECT_EQ(screen.cursorRow, kScreenRows);
  EXPECT_FALSE(DecodeHello(std::string(17, '\0')));
  std::string truncatedName = EncodeHello({.caller = "Somebody", .activity = "menu"});
  truncatedName.resize(truncatedName.size() - 3);
  EXPECT_FALSE(DecodeHello(truncatedName));
  // A key is one byte other than NUL, or a NUL followed by a byte that is not NUL.
  for (const std::string& key : {std::string("a"), std::string("\0H", 2)}) EXPECT_TRUE(IsPcKey(key));
  for (const std::string& key : {std::string(), std::string(1, '\0'), std::string("ab"), std::string("\0\0", 2)})
    EXPECT_FALSE(IsPcKey(key));
}

}  // namespace
