// ANSI colour sequences and the in-text colour-code language of ShowText.
#pragma once

#include <cstdint>
#include <string>

struct CallIdentity;
struct InputState;

// The ten-character colour sequence for a pair: the two AnsiColourCodes parts.
std::string ColourSequence(const CallIdentity& call, int16_t foreground, int16_t background);
// A colour sequence (for `foreground`) made to blink: bright colours get a
// second, blinking copy in front of them.
std::string BlinkingSequence(const std::string& sequence, int16_t foreground);

// The coloured and the plain copy of a text as the colour codes leave them.
struct CodedText {
  std::string coloured;  // colour sequences in place of marker pairs
  std::string plain;     // the bare text the caller without colour sees
};
// Rewrites each pair of equal marker characters (with "*" and "%" modifiers)
// into colour sequences; after a span the call's own colour returns. With
// literalNext set no pair is taken, but the plain copy still loses marked
// modifiers.
CodedText ApplyColourCodes(const CallIdentity& call, const InputState& input, CodedText text, int16_t foreground,
                           int16_t background, bool blink);
// Deletes "%*", "*%", "*" or "%" together with the marker that follows them.
std::string StripCodeMarkers(std::string text);
