// The caller's character set: CP437 out as UTF-8, UTF-8 in as CP437.
#include "line/caller_charset.h"

#include <gtest/gtest.h>

#include "line/memory_line.h"
#include "terminal/cp437.h"

namespace {

TEST(CallerCharset, SendsEachCp437CharacterAsItsUtf8AndControlsAsTheyAre) {
  struct Case {
    std::string cp437;
    std::string utf8;
  } cases[] = {
      {"\xC9\xCD\xBB", "\u2554\u2550\u2557"},            // the title box's corner and edge
      {"\xB0\xB1\xB2\xDB", "\u2591\u2592\u2593\u2588"},  // shades and the full block
      {"caf\x82 \x9B", "caf\u00E9 \u00A2"},              // accented letter, cent sign
      {"\x1b[1;33;44m\x1b[2J\x1b[12;40H", "\x1b[1;33;44m\x1b[2J\x1b[12;40H"},
      {std::string("\r\n\b\a\t\f\x1b\0", 8), std::string("\r\n\b\a\t\f\x1b\0", 8)},
      {"\x10\x11\x1E\x7F", "\u25BA\u25C4\u25B2\u2302"},  // glyphs of the control range
      {"\xFF", "\u00A0"},                                  // no 0xFF left for telnet to double
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8OfCp437Text(c.cp437), c.utf8);
}

TEST(CallerCharset, TakesUtf8InputBackAsCp437AndDropsWhatCp437Lacks) {
  struct Case {
    const char* name;
    std::string utf8;
    std::string cp437;
  } cases[] = {
      {"ASCII and keys", "12\r\x7f\x1b[A", "12\r\x7f\x1b[A"},
      {"letters and boxes", "\u00E9\u00F1\u2500\u2588", "\x82\xA4\xC4\xDB"},
      {"no CP437 character", "1\u20AC2\U0001F600", "12"},
      {"a glyph that would be a control key", "\u263A\u2302x", "x"},
      {"malformed", "\xC3" "5\xA9\xE2\x94" "6", "56"},
      {"overlong ASCII", "\xC1\xA9" "7", "7"},
  };
  for (const Case& c : cases) {
    Utf8InputState state;
    std::string out;
    Cp437OfUtf8Input(state, c.utf8, out);
    EXPECT_EQ(out, c.cp437) << c.name;
  }
}

TEST(CallerCharset, ALineSpeakingUtf8TranslatesBothWaysEvenWhenACharacterIsSplit) {
  MemoryLine memory;
  std::unique_ptr<CallerLine> line = SpeakUtf8(OpenMemoryLine(memory, 1, true));
  std::string every;
  for (int byte = 128; byte < 256; ++byte) every += static_cast<char>(byte);
  line->Send(every);
  ASSERT_GT(memory.sent.size(), every.size());
  // A read that ends inside a character finishes it with the next one.
  memory.fromCaller = memory.sent.substr(0, memory.sent.size() - 1);
  line->Pump();
  memory.fromCaller = memory.sent.substr(memory.sent.size() - 1);
  line->Pump();
  std::string back(line->received.begin(), line->received.end());
  EXPECT_EQ(back, every);
}

}  // namespace
