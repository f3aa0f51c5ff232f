// Large ANSI screens: streamed from the file, the line asked for stop keys
// only every few chunks. The caller still gets every byte of the file and
// the sysop's screen ends as the byte-at-a-time console leaves it.
#include "screens/ansi_file.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "door/door_context.h"
#include "door/door_exit.h"
#include "support/door_harness.h"
#include "support/reference_console.h"

namespace {

constexpr size_t kChunk = 256;

// A screen of the kinds of bytes art holds, every byte value among them
// (Ctrl-Z and 0xFF too), `size` bytes long.
std::string ArtOfSize(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  const char* pieces[] = {"\x1b[0;1;33;44m", "\x1b[30m", "\xdb\xdb\xdc", "\x1b[12;40H", "\r\n", "\x1b[K",
                          "text ", "\x1b[2J", "\x1a", "\xff", "\x1b[5C", "\x1b[1"};
  std::string art;
  while (art.size() < size) {
    if (random() % 5 == 0) art += static_cast<char>(random() % 256);
    else art += pieces[random() % std::size(pieces)];
  }
  art.resize(size);
  return art;
}

// The screen the display leaves when it starts from `start` (cut short:
// when it unwinds before its end).
ScreenModel ScreenAfter(ScreenModel start, const std::string& art, bool cutShort = false) {
  SetScrollRegion(start, 1, kScreenRows);
  for (size_t at = 0; at < art.size(); at += kChunk) ReferenceConsoleWrite(start, std::string_view(art).substr(at, kChunk));
  if (!cutShort) SetScrollRegion(start, 1, 23);
  return start;
}

TEST(AnsiFileTest, ACallerGetsEveryByteAndTheSysopTheScreenOfBefore) {
  for (size_t size : {size_t{0}, size_t{255}, size_t{256}, size_t{70'000}, size_t{200'001}}) {
    DoorHarness h;
    h.PrepareRemoteCaller();
    ConsoleWrite(h.door.screen, "\x1b[1;44mbefore\x1b[20;70H");
    const std::string art = ArtOfSize(size, static_cast<unsigned>(size));
    h.WriteFile("BIG.ANS", art);
    h.ClearSent();
    const ScreenModel expected = ScreenAfter(h.door.screen, art);
    EXPECT_EQ(h.Run([](DoorContext& door) { ShowAnsiFile(door, "BIG.ANS", 0); }), -1);
    EXPECT_TRUE(h.Sent() == art) << size << " bytes: the caller got " << h.Sent().size();
    EXPECT_TRUE(h.door.screen == expected) << size << " bytes, the sysop's screen:\n"
                                           << ScreenText(h.door.screen) << "expected:\n"
                                           << ScreenText(expected);
  }
}

// The caller's "x" reaches the line once a given number of bytes went out;
// or, with `dropsCarrier`, the line goes dead then.
class LateKeyLine : public CallerLine {
 public:
  explicit LateKeyLine(size_t keyAfterBytes, bool dropsCarrier = false)
      : keyAfterBytes_(keyAfterBytes), dropsCarrier_(dropsCarrier) {}
  int WaitFd() const override { return -1; }
  void Pump() override {
    ++pumps;
    if (keyArrived() && !dropsCarrier_) {
      received.insert(received.end(), pending_.begin(), pending_.end());
      pending_.clear();
    }
  }
  bool HasCarrier() override { return !(dropsCarrier_ && keyArrived()); }
  void Send(std::string_view bytes) override { sent.append(bytes); }
  void Reset() override {}
  void Close() override {}

  bool keyArrived() const { return sent.size() >= keyAfterBytes_; }
  std::string sent;
  int pumps = 0;

 private:
  size_t keyAfterBytes_;
  bool dropsCarrier_;
  std::string pending_ = "x";
};

TEST(AnsiFileTest, AStopKeyInTheMiddleOfALargeScreenStopsItWithin8K) {
  const std::string art = ArtOfSize(1 << 20, 3);
  for (size_t keyAt : {size_t{1}, size_t{300'000}, size_t{300'100}, size_t{654'321}}) {
    DoorHarness h;
    h.PrepareRemoteCaller();
    h.WriteFile("SAFE.ANS", art);
    auto line = std::make_unique<LateKeyLine>(keyAt);
    LateKeyLine& late = *line;
    h.door.line = std::move(line);
    const ScreenModel start = h.door.screen;
    EXPECT_EQ(h.Run([](DoorContext& door) { ShowAnsiFile(door, "SAFE.ANS", 0); }), -1);
    size_t sent = late.sent.size();
    EXPECT_GE(sent, keyAt);
    EXPECT_LE(sent - keyAt, size_t{8192}) << "key at " << keyAt;
    EXPECT_EQ(sent % kChunk, 0u) << "key at " << keyAt;  // it stops at a chunk's end
    EXPECT_TRUE(late.sent == art.substr(0, sent));
    EXPECT_TRUE(h.door.screen == ScreenAfter(start, late.sent)) << "key at " << keyAt;
    EXPECT_TRUE(h.door.line->received.empty());  // the stop key was taken
    EXPECT_LT(late.pumps, static_cast<int>(sent / kChunk)) << "the line is not asked before every chunk";
  }
}

// The door unwinds from the middle of the screen; the sysop's screen holds
// everything the caller got, as it did when it was drawn chunk by chunk.
TEST(AnsiFileTest, ACarrierLostInTheMiddleOfALargeScreenLeavesWhatWentOutOnTheScreen) {
  const std::string art = ArtOfSize(300'000, 5);
  for (size_t dropAt : {size_t{1}, size_t{65'536}, size_t{100'000}, size_t{299'999}}) {
    DoorHarness h;
    h.PrepareRemoteCaller();
    h.WriteFile("SAFE.ANS", art);
    auto line = std::make_unique<LateKeyLine>(dropAt, true);
    LateKeyLine& late = *line;
    h.door.line = std::move(line);
    h.door.carrierEventArmed = true;
    const ScreenModel start = h.door.screen;
    // Read as the display unwinds: the end of the call closes the line.
    ScreenModel atTheEnd;
    std::string sent;
    CallEndReason reason = CallEndReason::none;
    h.Run([&](DoorContext& door) {
      try {
        ShowAnsiFile(door, "SAFE.ANS", 0);
      } catch (const DoorEnded&) {
        atTheEnd = door.screen;
        sent = late.sent;
        reason = door.callEnd.reason;
        throw;
      }
    });
    EXPECT_EQ(reason, CallEndReason::carrierLost) << "drop at " << dropAt;
    EXPECT_TRUE(sent == art.substr(0, sent.size()));
    EXPECT_GE(sent.size(), dropAt);
    EXPECT_LT(sent.size() - dropAt, kChunk) << "drop at " << dropAt;
    EXPECT_TRUE(atTheEnd == ScreenAfter(start, sent, true)) << "drop at " << dropAt;
  }
}

}  // namespace
