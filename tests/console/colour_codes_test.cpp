/*
 * Checks how pairs of markers in a text become ANSI colour spans while a plain copy without the
 * codes is kept beside it. Fixed examples pin the exact bytes, and a slow rewriting written out
 * here is the oracle for the real one on random texts. Both take a CodedText whose coloured half
 * already starts with the base colour, the colour a closed span goes back to.
 */
#include "console/colour_codes.h"

#include <gtest/gtest.h>

#include <random>

#include "console/coloured_output.h"
#include "door/door_context.h"

namespace {

const std::string E = "\x1b";

// The rewriting exactly as the door's design states it, pair by pair on the
// whole string; the linear version must agree with it on any text.
CodedText ReferenceColourCodes(const DoorContext& door, CodedText text, int16_t fg, int16_t bg, int16_t blink) {
  const std::string markers = "~`@^|{}";
  auto isMarker = [&](char c) { return markers.find(c) != std::string::npos; };
  auto colour = [&](int16_t f, bool blinking) {
    std::string s = ColourSequence(door, f, bg);
    return blinking ? BlinkingSequence(s, f) : s;
  };
  std::string& s = text.coloured;
  std::string& plain = text.plain;
  // Stripping takes a modifier together with the marker after it, so "%*@abc@" is already "abc@"
  // here. It comes before the literalNext return, so the plain copy loses these even when the
  // pairs stay.
  plain = StripCodeMarkers(plain);
  if (door.literalNext) return text;
  for (size_t p = 0; p < s.size(); ++p) {
    if (!isMarker(s[p])) continue;
    size_t q = s.find(s[p], p + 1);
    if (q == std::string::npos) continue;
    size_t count = 0;
    bool dim = false, blinking = false;
    // Either order of the two modifiers counts. This test must precede the single ones, which
    // would match the nearer modifier and leave the other in the text.
    if (p >= 2 && (s.compare(p - 2, 2, "%*") == 0 || s.compare(p - 2, 2, "*%") == 0)) count = 2, dim = blinking = true;
    else if (p >= 1 && s[p - 1] == '*') count = 1, dim = true;
    else if (p >= 1 && s[p - 1] == '%') count = 1, blinking = true;
    // The marker's index gives the bright colours 9 to 15, and dimming takes 8 off: '@' has index
    // 2, so it means 11, or 3 after a '*'.
    int16_t c = static_cast<int16_t>(9 + markers.find(s[p]) - (dim ? 8 : 0));
    char marker = s[p];
    // The span closes to the base colour, not to that of an enclosing span, so the c in "~a`b`c~"
    // has the base colour. The next loop position falls inside the inserted sequences, which hold
    // no markers, so a pair nested in the span is still found.
    s = s.substr(0, p - count) + E + "[0m" + colour(c, blinking) + s.substr(p + 1, q - p - 1) + E + "[0m" +
        colour(fg, blink != 0) + s.substr(q + 1);
    // The opening marker may already be gone with its modifier, so a search can come up empty.
    for (int twice = 0; twice < 2; ++twice)
      if (size_t at = plain.find(marker); at != std::string::npos) plain.erase(at, 1);
  }
  return text;
}

class ColourCodesTest : public ::testing::Test {
 protected:
  DoorContext door;
  void SetUp() override { door.ansiGraphics = true; }
  CodedText Apply(const std::string& text, int16_t fg = 7, int16_t bg = 0, bool blink = false) {
    return ApplyColourCodes(door, door, {ColourSequence(door, fg, bg) + text, text}, fg, bg, blink);
  }
};

TEST_F(ColourCodesTest, ColourSequencesFollowThePcColourNumbers) {
  // PC numbers swap red and blue against ANSI: 1 gives 34 or 44, 4 gives 41. Foregrounds from 8
  // add the bright attribute, and numbers out of range fall back to bright white on black.
  struct Case { int16_t fg, bg; const char* sequence; } cases[] = {
      {0, 0, "[0;30;40m"}, {1, 1, "[0;34;44m"}, {6, 6, "[0;33;43m"}, {7, 7, "[0;37;47m"}, {8, 2, "[1;30;42m"},
      {12, 4, "[1;31;41m"}, {14, 5, "[1;33;45m"}, {15, 3, "[1;37;46m"}, {-1, 8, "[1;37;40m"}, {99, -3, "[1;37;40m"},
  };
  for (const auto& c : cases) EXPECT_EQ(ColourSequence(door, c.fg, c.bg), E + c.sequence) << c.fg << "/" << c.bg;
  door.ansiGraphics = false;
  EXPECT_EQ(ColourSequence(door, 4, 2), E + "[1;37;40m");
}

// Blinking replaces the leading 0 for colour 3, but follows as a second sequence for 12, where
// replacing the 1 would lose the brightness.
TEST_F(ColourCodesTest, BlinkingKeepsBrightColoursBright) {
  EXPECT_EQ(BlinkingSequence(E + "[0;36;40m", 3), E + "[5;36;40m");
  EXPECT_EQ(BlinkingSequence(E + "[1;31;40m", 12), E + "[1;31;40m" + E + "[5;31;40m");
}

TEST_F(ColourCodesTest, PairsBecomeColouredSpans) {
  const std::string base = E + "[0;37;40m", reset = E + "[0m";
  struct Case { const char* text; std::string coloured; const char* plain; } cases[] = {
      {"%*@abc@", base + reset + E + "[5;36;40m" + "abc" + reset + base, "abc"},
      {"x|BBS|y", base + "x" + reset + E + "[1;35;40m" + "BBS" + reset + base + "y", "xBBSy"},
      {"*^dim^", base + reset + E + "[0;31;40m" + "dim" + reset + base, "dim"},
      {"%}b}", base + reset + E + "[1;37;40m" + E + "[5;37;40m" + "b" + reset + base, "b"},
      {"one @ alone", base + "one @ alone", "one @ alone"},
      {"~a`b`c~", base + reset + E + "[1;34;40m" + "a" + reset + E + "[1;32;40m" + "b" + reset + base + "c" + reset + base,
       "abc"},
      {"@a@@", base + reset + E + "[1;36;40m" + "a" + reset + base + "@", "a@"},
  };
  for (const auto& c : cases) {
    CodedText result = Apply(c.text);
    EXPECT_EQ(result.coloured, c.coloured) << c.text;
    EXPECT_EQ(result.plain, c.plain) << c.text;
  }
}

TEST_F(ColourCodesTest, LiteralNextLeavesPairsButStripsMarkedModifiers) {
  door.literalNext = true;
  CodedText result = Apply("*@a@");
  EXPECT_EQ(result.coloured, E + "[0;37;40m*@a@");
  EXPECT_EQ(result.plain, "a@");
}

TEST_F(ColourCodesTest, AgreesWithThePairByPairRewritingOnAnyText) {
  std::mt19937 random(1234);
  const std::string alphabet = "~`@^|{}*%ab \x1b";
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    for (int n = random() % 24; n > 0; --n) text += alphabet[random() % alphabet.size()];
    // The foreground runs from -2 to 17, so numbers outside 0 to 15 are compared too.
    int16_t fg = static_cast<int16_t>(random() % 20 - 2), blink = static_cast<int16_t>(random() % 2);
    CodedText input{ColourSequence(door, fg, 1) + text, text};
    CodedText expected = ReferenceColourCodes(door, input, fg, 1, blink);
    CodedText actual = ApplyColourCodes(door, door, input, fg, 1, blink);
    ASSERT_EQ(actual.coloured, expected.coloured) << text;
    ASSERT_EQ(actual.plain, expected.plain) << text;
  }
}

TEST_F(ColourCodesTest, LongTextsStayLinear) {
  std::string text(200000, '@');
  CodedText result = Apply(text);
  EXPECT_EQ(result.plain, "");
  EXPECT_EQ(StripCodeMarkers(std::string(100000, '*') + "@"), std::string(99999, '*'));
}

}  // namespace
