// What the ANSI.SYS-style sequences do to the screen model: the part of
// the console's interpreter that acts once a sequence is read whole.
#pragma once

#include <cstdint>
#include <string>

#include "terminal/screen_model.h"

// A rendition other than reverse video sets the attribute to
// (attribute & keep) | set; two in a row are again one such pair.
struct RenditionMasks {
  uint8_t keep = 0xFF;
  uint8_t set = 0;
};

constexpr int kReverseVideo = 7;

// What graphics rendition `code` (not reverse video) does; an unknown code
// does nothing.
RenditionMasks MasksOfRendition(int code);

inline RenditionMasks Then(RenditionMasks first, RenditionMasks second) {
  return {static_cast<uint8_t>(first.keep & second.keep), static_cast<uint8_t>((first.set & second.keep) | second.set)};
}

// Runs ESC [ parameters `finalByte` as the parser left it; a cursor
// position report goes to *replies when that is not null.
void RunAnsiSequence(ScreenModel& screen, const AnsiParserState& parser, uint8_t finalByte, std::string* replies);
