#include "console/colour_codes.h"

#include <array>
#include <deque>
#include <string_view>
#include <vector>

#include "console/coloured_output.h"
#include "door/call_identity.h"
#include "door/input_state.h"

namespace {

constexpr std::string_view kMarkers = "~`@^|{}";
constexpr char kEsc = '\x1b';
const std::string kResetSequence = "\x1b[0m";

bool IsMarker(char c) { return kMarkers.find(c) != std::string_view::npos; }
bool IsModifier(char c) { return c == '*' || c == '%'; }

// Bright colour of a marker: "~" 9 up to "}" 15.
int16_t MarkerColour(char marker) { return static_cast<int16_t>(9 + kMarkers.find(marker)); }

struct Modifiers {
  size_t count = 0;
  bool dim = false;
  bool blink = false;
};

// Deletes the first `count` occurrences of `marker` (fewer when fewer are left).
void DeleteFirstOccurrences(std::string& text, char marker, size_t count) {
  std::string kept;
  for (char c : text) {
    if (c == marker && count > 0) {
      --count;
      continue;
    }
    kept += c;
  }
  text = kept;
}

std::string CallColour(const CallIdentity& call, int16_t foreground, int16_t background, bool blink) {
  std::string sequence = ColourSequence(call, foreground, background);
  return blink ? BlinkingSequence(sequence, foreground) : sequence;
}

}  // namespace

AnsiColourParts AnsiColourCodes(const CallIdentity& call, int16_t foreground, int16_t background) {
  static constexpr const char* kForeground[16] = {
      "[0;30;", "[0;34;", "[0;32;", "[0;36;", "[0;31;", "[0;35;", "[0;33;", "[0;37;",
      "[1;30;", "[1;34;", "[1;32;", "[1;36;", "[1;31;", "[1;35;", "[1;33;", "[1;37;"};
  static constexpr const char* kBackground[8] = {"40m", "44m", "42m", "46m", "41m", "45m", "43m", "47m"};
  if (!call.ansiGraphics) return {std::string(1, kEsc) + "[1;37;", "40m"};
  int f = foreground >= 0 && foreground <= 14 ? foreground : 15;
  int b = background >= 1 && background <= 7 ? background : 0;
  return {std::string(1, kEsc) + kForeground[f], kBackground[b]};
}

std::string ColourSequence(const CallIdentity& call, int16_t foreground, int16_t background) {
  AnsiColourParts parts = AnsiColourCodes(call, foreground, background);
  return parts.foregroundPart + parts.backgroundPart;
}

std::string BlinkingSequence(const std::string& sequence, int16_t foreground) {
  if (sequence.size() < 3) return sequence;
  if (foreground <= 7) {
    std::string blinking = sequence;
    blinking[2] = '5';
    return blinking;
  }
  std::string doubled = sequence + sequence;
  doubled[sequence.size() + 2] = '5';
  return doubled;
}

std::string StripCodeMarkers(std::string text) {
  // One pass: at each position a marked "%*"/"*%" and then a marked "*"/"%"
  // are dropped before the character found there is kept.
  std::string kept;
  size_t r = 0;
  auto at = [&](size_t i) { return i < text.size() ? text[i] : '\0'; };
  while (r < text.size()) {
    if (IsModifier(at(r)) && IsModifier(at(r + 1)) && at(r) != at(r + 1) && IsMarker(at(r + 2))) r += 3;
    if (IsModifier(at(r)) && IsMarker(at(r + 1))) r += 2;
    if (r < text.size()) kept += text[r++];
  }
  return kept;
}

namespace {

// What the rewriting does to each character of the text.
enum class Fate : uint8_t { kKept, kDropped, kOpensSpan, kClosesSpan };

// A modifier directly before p in the string as rewritten so far: only a
// character still untouched can be one, since every rewritten marker left a
// colour sequence ending in "m" in its place.
Modifiers ModifiersAt(const std::string& text, const std::vector<Fate>& fates, size_t p) {
  auto untouched = [&](size_t i) { return fates[i] == Fate::kKept; };
  if (p >= 2 && untouched(p - 1) && untouched(p - 2)) {
    std::string_view two(text.data() + p - 2, 2);
    if (two == "%*" || two == "*%") return {2, true, true};
  }
  if (p >= 1 && untouched(p - 1) && text[p - 1] == '*') return {1, true, false};
  if (p >= 1 && untouched(p - 1) && text[p - 1] == '%') return {1, false, true};
  return {};
}

}  // namespace

// Pairs are taken left to right; the partner of a marker is the next one of
// its kind not yet taken, so a pair inside another pair's span is found in
// its turn. Worked out on positions of the original text to stay linear.
CodedText ApplyColourCodes(const CallIdentity& call, const InputState& input, CodedText text, int16_t foreground,
                           int16_t background, bool blink) {
  text.plain = StripCodeMarkers(text.plain);
  if (input.literalNext) return text;
  const std::string& source = text.coloured;
  std::vector<Fate> fates(source.size(), Fate::kKept);
  std::vector<std::string> openings(source.size());
  std::array<std::deque<size_t>, kMarkers.size()> ahead;
  for (size_t i = 0; i < source.size(); ++i)
    if (IsMarker(source[i])) ahead[kMarkers.find(source[i])].push_back(i);
  std::array<size_t, kMarkers.size()> pairs{};
  for (size_t p = 0; p < source.size(); ++p) {
    if (fates[p] != Fate::kKept || !IsMarker(source[p])) continue;
    size_t kind = kMarkers.find(source[p]);
    ahead[kind].pop_front();  // p itself
    if (ahead[kind].empty()) continue;
    fates[ahead[kind].front()] = Fate::kClosesSpan;
    ahead[kind].pop_front();
    Modifiers modifiers = ModifiersAt(source, fates, p);
    for (size_t m = p - modifiers.count; m < p; ++m) fates[m] = Fate::kDropped;
    fates[p] = Fate::kOpensSpan;
    int16_t colour = static_cast<int16_t>(MarkerColour(source[p]) - (modifiers.dim ? 8 : 0));
    openings[p] = kResetSequence + CallColour(call, colour, background, modifiers.blink);
    ++pairs[kind];
  }
  std::string closing = kResetSequence + CallColour(call, foreground, background, blink);
  std::string coloured;
  for (size_t i = 0; i < source.size(); ++i) {
    if (fates[i] == Fate::kKept) coloured += source[i];
    if (fates[i] == Fate::kOpensSpan) coloured += openings[i];
    if (fates[i] == Fate::kClosesSpan) coloured += closing;
  }
  text.coloured = coloured;
  for (size_t kind = 0; kind < kMarkers.size(); ++kind) DeleteFirstOccurrences(text.plain, kMarkers[kind], 2 * pairs[kind]);
  return text;
}
