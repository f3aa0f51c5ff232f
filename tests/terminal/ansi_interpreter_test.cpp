// The console interpreter writes runs of text and whole sequences at once;
// every screen must still end exactly as the byte-at-a-time interpreter
// leaves it, however the bytes are cut into writes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "support/demo_screens.h"
#include "support/reference_console.h"
#include "terminal/screen_model.h"

namespace {

using namespace std::string_literals;

// Writes `bytes` to a fast and a reference screen cut at `cuts` (sizes,
// repeated), comparing the whole record and the replies after every write.
void ExpectSameScreens(const std::string& name, const ScreenModel& start, const std::string& bytes,
                       const std::vector<size_t>& cuts) {
  ScreenModel fast = start, reference = start;
  std::string fastReplies, referenceReplies;
  size_t cut = 0;
  for (size_t at = 0; at < bytes.size(); ++cut) {
    size_t size = std::min(cuts[cut % cuts.size()], bytes.size() - at);
    std::string_view piece = std::string_view(bytes).substr(at, size);
    ConsoleWrite(fast, piece, &fastReplies);
    ReferenceConsoleWrite(reference, piece, &referenceReplies);
    at += size;
    if (fast == reference && fastReplies == referenceReplies) continue;
    ADD_FAILURE() << name << ": after byte " << at << " cursor " << fast.cursorRow << ";" << fast.cursorCol
                  << " (reference " << reference.cursorRow << ";" << reference.cursorCol << ")\n"
                  << ScreenText(fast) << "reference:\n" << ScreenText(reference);
    return;
  }
}

ScreenModel WithRegion(int top, int bottom, int row, int col) {
  ScreenModel screen;
  SetScrollRegion(screen, top, bottom);
  SetCursor(screen, row, col);
  return screen;
}

// Every byte value but the controls, in runs of many lengths, with a
// control here and there: runs are put several glyphs at a time.
std::string EveryGlyphRuns() {
  std::string glyphs;
  for (int byte = 0; byte < 256; ++byte)
    if (std::string_view("\a\b\t\n\r\x1b").find(static_cast<char>(byte)) == std::string_view::npos) glyphs += static_cast<char>(byte);
  const std::string_view breaks = "\r\n\t\b\x1b[31m\x1b[5;70H";
  std::string runs;
  for (size_t length = 1, at = 0; runs.size() < 4000; ++length, at += 7) {
    for (size_t i = 0; i < length % 90; ++i) runs += glyphs[(at + i) % glyphs.size()];
    runs += breaks[length % breaks.size()];
  }
  return runs;
}

TEST(AnsiInterpreterTest, TrickyScreensEndAsByteByByteAtEveryCut) {
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"wrap at column 80 and the scroll it brings", std::string(80 * 30, 'w') + "\r\n" + std::string(85, 'v')},
      {"a colour or a report after column 80 keeps the wrap", "\x1b[1;75Habcdef\x1b[31mg\x1b[23;79Hxy\x1b[6nz"},
      {"CR LF after a full row", std::string(80, 'a') + "\r\n" + "b\x1b[23;80Hcd\x1b[Ke"},
      {"text and colours", "\x1b[0;1;33;44mAB\x1b[30m\xdb\xdc\x1b[2;9H\x1b[33m\xdf\xdf\x1b[7mX\x1b[5;0;mY\x1b[m"},
      {"every motion", "\x1b[10;10H\x1b[3A\x1b[2B\x1b[C\x1b[0D\x1b[99C\x1b[9999A\x1b[s\x1b[5;5Hq\x1b[uZ"},
      {"erases", "abc\x1b[1;2H\x1b[K\x1b[2;1Hxyz\x1b[1K\x1b[2K\x1b[1J\x1b[J\x1b[3;3H\x1b[0J\x1b[2J*"},
      {"sequences cut short by a control", "\x1b[12\r34\x1b[5\x1b[6mX\x1b\x1b[1mY\x1bZ\x1b[?25l\x1b[=7h"},
      {"parameters past the sixteenth and huge numbers",
       "\x1b[1031;1040mX\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;31m\x1b[123456789;;;0099999fX\x1b[;;;;;;;;;;;;;;;;;;;44m"},
      {"a cursor report", "ab\x1b[6n\x1b[5n\x1b[3;7H\x1b[6n"},
      {"controls", "a\tb\t\t\tc\b\b\bd\a\a\x0c\x00\x1a\x7f\xff\n\n\n\r"s},
      {"ESC at the end", "text\x1b"},
      {"ESC [ at the end", "text\x1b["},
      {"a sequence at the end", "text\x1b[1;3"},
      {"long runs of every byte that is not a control, across rows", EveryGlyphRuns()},
      {"short positions and colours of every shape, some repeated after reverse video",
       "\x1b[5;7Ha\x1b[15;70Hb\x1b[;9Hc\x1b[4;Hd\x1b[123;4He\x1b[1;234fg\x1b[0;0Hh\x1b[2;3;4Hi\x1b[99;99H"
       "\x1b[1;33;44mj\x1b[7mk\x1b[1;33;44ml\x1b[5;7mm\x1b[5;7mn\x1b[0;1;5;31;42mo\x1b[;mp\x1b[mq\x1b[1;33;44mr"
       "\x1b[30;41;1;5;0;1;34;45;7mX\x1b[1;5:3mY\x1b[5;7Ha\x1b[15;70Hb"},
  };
  const ScreenModel starts[] = {ScreenModel{}, WithRegion(1, 25, 25, 1), WithRegion(3, 10, 20, 80)};
  for (const Case& c : cases)
    for (const ScreenModel& start : starts)
      for (size_t cut : {1, 2, 3, 5, 7, 256, 100000}) ExpectSameScreens(c.name, start, c.bytes, {cut});
}

// Bytes drawn mostly from what sequences are made of, so that every parser
// state meets every kind of byte; cut into writes of changing sizes.
TEST(AnsiInterpreterTest, RandomStreamsEndAsByteByByte) {
  std::mt19937 random(17);
  const std::string alphabet = "\x1b\x1b\x1b[[[[0123456789;;;;mmHfABCDJKsun?= \r\n\t\b\a\xdb\xb0xyz"s;
  for (int stream = 0; stream < 40; ++stream) {
    std::string bytes;
    for (int i = 0; i < 6000; ++i)
      bytes += random() % 8 == 0 ? static_cast<char>(random() % 256) : alphabet[random() % alphabet.size()];
    std::vector<size_t> cuts;
    for (int i = 0; i < 16; ++i) cuts.push_back(1 + random() % 300);
    ScreenModel start = WithRegion(1, stream % 2 == 0 ? 25 : 23, 1 + stream % 25, 1 + stream * 7 % 80);
    ExpectSameScreens("stream " + std::to_string(stream), start, bytes, cuts);
  }
}

// Colours once read are known by their bytes; reverse video is never
// known that way, and reading it must not spoil what other colours taught.
TEST(AnsiInterpreterTest, ColoursAfterReverseVideoStayAsByteByByte) {
  std::vector<std::string> colours, reverses = {"7", "1;7", "5;7"};
  for (int f = 30; f <= 37; ++f) {
    colours.push_back(std::to_string(f));
    colours.push_back(std::to_string(f + 10));
    reverses.push_back("7;" + std::to_string(f));
    reverses.push_back(std::to_string(f) + ";7");
    for (int b = 40; b <= 47; ++b)
      for (const char* lead : {"", "0;", "1;"}) colours.push_back(lead + std::to_string(f) + ";" + std::to_string(b));
  }
  // Text after each, so that every sequence has many bytes behind it in its write.
  auto coloured = [](const std::string& parameters) { return "\x1b[" + parameters + "mabcdefghij"; };
  ScreenModel fast, reference;
  for (const std::string& colour : colours) {
    for (const std::string& reverse : reverses) {
      const std::string bytes = coloured(colour) + coloured(reverse) + coloured(colour);
      ConsoleWrite(fast, bytes);
      ReferenceConsoleWrite(reference, bytes);
      ASSERT_EQ(fast, reference) << "ESC[" << colour << "m after ESC[" << reverse << "m";
    }
  }
}

TEST(AnsiInterpreterTest, TheDemoArtEndsAsByteByByte) {
  const std::filesystem::path demo = std::filesystem::path(HOURHOARD_SOURCE_DIR) / "demo";
  for (const char* name : kBankScreens) {
    std::ifstream in(demo / name, std::ios::binary);
    std::string art((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(art.empty()) << name;
    ExpectSameScreens(name, WithRegion(1, 25, 1, 1), art + art, {256});
  }
}

}  // namespace
