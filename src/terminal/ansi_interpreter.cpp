// What the DOS console device does with the bytes written to it: an
// ANSI.SYS-compatible interpreter over the screen model.
//
// Supported sequences (n, r, c are decimal parameters, empty means default):
//   ESC[nA  ESC[nB  ESC[nC  ESC[nD   cursor up, down, forward, back (default 1)
//   ESC[r;cH  ESC[r;cf               cursor position (default 1;1)
//   ESC[2J (also 0J, 1J)             erase in display; 2J homes the cursor
//   ESC[K (also 1K, 2K)              erase in line
//   ESC[n;...m                       graphics rendition: 0 1 5 7 30-37 40-47
//   ESC[s  ESC[u                     save and restore the cursor
//   ESC[6n                           device status report: ESC[r;cR is replied
// Any other final byte ends its sequence and is ignored; an ESC not followed
// by "[" shows as its glyph. Controls: BEL, BS, TAB, LF, CR; every other
// byte is a CP437 glyph. A glyph in column 80 wraps when the next glyph
// comes (see PutGlyph).
#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstring>
#include <string>

#include "platform/byte_words.h"
#include "terminal/ansi_sequences.h"
#include "terminal/screen_model.h"

namespace {

using namespace byte_words;

constexpr uint8_t kEsc = 27;

void WriteControlOrGlyph(ScreenModel& screen, uint8_t byte) {
  switch (byte) {
    case 7: ++screen.bellCount; return;
    case 8: screen.cursorCol = std::max(screen.cursorCol - 1, 1); break;
    case 9: screen.cursorCol = std::min((screen.cursorCol - 1) / 8 * 8 + 9, kScreenColumns); break;
    case 10: LineFeed(screen); break;
    case 13: screen.cursorCol = 1; break;
    default: PutGlyph(screen, byte, screen.attribute); return;
  }
  screen.wrapPending = false;
}

// Back to text, the parser as fresh as AnsiParserState{}: parameters past
// paramCount are never written, so only those before it need clearing.
void ResetParser(AnsiParserState& parser) {
  std::fill(parser.params.begin(), parser.params.begin() + parser.paramCount, 0);
  parser.paramCount = 0;
  parser.paramStarted = false;
  parser.phase = 0;
}

// A digit or ";" of a sequence's parameters goes into `parser`; false for
// any other byte.
bool ParameterByte(AnsiParserState& parser, uint8_t byte) {
  if (byte >= '0' && byte <= '9') {
    if (!parser.paramStarted) {
      if (parser.paramCount >= kMaxAnsiParams) return true;
      parser.params[parser.paramCount++] = 0;
      parser.paramStarted = true;
    }
    int& value = parser.params[parser.paramCount - 1];
    value = std::min(value * 10 + (byte - '0'), kMaxAnsiParamValue);
    return true;
  }
  if (byte != ';') return false;
  // An empty parameter counts as 0, which every handler reads as its default.
  if (!parser.paramStarted && parser.paramCount < kMaxAnsiParams) parser.params[parser.paramCount++] = 0;
  parser.paramStarted = false;
  return true;
}

// One byte inside ESC [ ... : digits, ";" separators, a final byte.
// Returns false when the byte is not part of the sequence and must be
// taken as text (the broken sequence is dropped).
bool SequenceByte(ScreenModel& screen, uint8_t byte, std::string* replies) {
  AnsiParserState& parser = screen.parser;
  if (ParameterByte(parser, byte)) return true;
  if (byte >= 0x40 && byte <= 0x7E) {
    RunAnsiSequence(screen, parser, byte, replies);
    ResetParser(parser);
  } else if (byte < 0x20 || byte >= 0x7F) {
    ResetParser(parser);
    return false;
  }
  // Private and intermediate bytes ("?", "=", blanks) are passed over.
  return true;
}

// Bytes the console acts on rather than draws, outside a sequence.
constexpr std::array<bool, 256> kConsoleControl = [] {
  std::array<bool, 256> control{};
  for (uint8_t byte : {7, 8, 9, 10, 13, 27}) control[byte] = true;
  return control;
}();
// Every byte the console acts on is below this.
constexpr uint8_t kBelowEveryControl = 28;

// The eight cells that the glyphs of `glyphs` make in `attribute`, in
// the cells' memory order.
void EightCells(uint64_t glyphs, uint8_t attribute, uint64_t (&cells)[2]) {
  static_assert(sizeof(ScreenCell) == 2 && offsetof(ScreenCell, attribute) == 1);
  if constexpr (std::endian::native != std::endian::little) {
    unsigned char bytes[16];
    for (int i = 0; i < 8; ++i) {
      bytes[2 * i] = static_cast<unsigned char>(ByteOf(glyphs, i));
      bytes[2 * i + 1] = attribute;
    }
    std::memcpy(cells, bytes, sizeof bytes);
  } else {
    // Each glyph byte spread into the low byte of its own 16-bit cell.
    auto spread = [attribute](uint64_t four) {
      four = (four | four << 16) & 0x0000FFFF0000FFFF;
      four = (four | four << 8) & 0x00FF00FF00FF00FF;
      return four | uint64_t{0x0100010001000100} * attribute;
    };
    cells[0] = spread(glyphs & 0xFFFFFFFF);
    cells[1] = spread(glyphs >> 32);
  }
}

// Eight glyphs into eight cells in `attribute`.
void PutEightCells(ScreenCell* cells, uint64_t glyphs, uint8_t attribute) {
  uint64_t eight[2];
  EightCells(glyphs, attribute, eight);
  std::memcpy(static_cast<void*>(cells), eight, sizeof eight);
}

// The run of glyphs that starts at `at` (not a control) as PutGlyph
// would put them one by one, a row's part at a time: text is most of
// what a screen holds. Returns where the run ends.
const char* PutGlyphRun(ScreenModel& screen, const char* at, const char* end) {
  const uint8_t attribute = screen.attribute;  // a cell's byte may alias it, so it is read once
  do {
    if (screen.wrapPending) {
      screen.cursorCol = 1;
      LineFeed(screen);
    }
    int col = screen.cursorCol;
    ScreenCell* row = &screen.cells[(screen.cursorRow - 1) * kScreenColumns];
    const char* rowEnd = at + std::min<ptrdiff_t>(end - at, kScreenColumns - col + 1);
    // Eight at a time while none of the eight can be a control.
    for (; rowEnd - at >= 8 && BytesBelow(EightBytes(at), kBelowEveryControl) == 0; at += 8, col += 8)
      PutEightCells(&row[col - 1], EightBytes(at), attribute);
    for (; at != rowEnd && !kConsoleControl[static_cast<uint8_t>(*at)]; ++at) row[col++ - 1] = {static_cast<uint8_t>(*at), attribute};
    if (col > kScreenColumns) {
      col = kScreenColumns;
      screen.wrapPending = true;
    }
    screen.cursorCol = col;
  } while (at != end && !kConsoleControl[static_cast<uint8_t>(*at)]);
  return at;
}

// The parameters of a sequence read whole, as the byte-by-byte parser
// would have left them.
struct WholeParameters {
  int values[kMaxAnsiParams];  // the first `count` are set
  int count = 0;
};

// Reads the digits and ";" that follow "ESC[" at `from` into `p`; returns
// the position of the byte after them, or null when [from, end) holds
// nothing else.
const char* ReadWholeParameters(const char* from, const char* end, WholeParameters& p) {
  auto isDigit = [](uint8_t byte) { return byte >= '0' && byte <= '9'; };
  const char* next = from;
  if (next == end) return nullptr;
  uint8_t byte = static_cast<uint8_t>(*next);
  // Each field before a ";" is a parameter, empty ones 0; the last only
  // when it has digits; those past the 16th are dropped.
  for (;;) {
    if (isDigit(byte)) {
      int value = 0;
      do {
        value = std::min(value * 10 + (byte - '0'), kMaxAnsiParamValue);
        if (++next == end) return nullptr;
        byte = static_cast<uint8_t>(*next);
      } while (isDigit(byte));
      if (p.count < kMaxAnsiParams) p.values[p.count++] = value;
      if (byte != ';') return next;
    } else if (byte == ';') {
      if (p.count < kMaxAnsiParams) p.values[p.count++] = 0;
    } else {
      return next;
    }
    if (++next == end) return nullptr;
    byte = static_cast<uint8_t>(*next);
  }
}

bool IsFinalByte(uint8_t byte) { return byte >= 0x40 && byte <= 0x7E; }

// A sequence of digits and ";" that lies whole in [at, end) (at is its
// ESC) runs at once, as the byte-by-byte parser would run it; the returned
// position follows it. Null, with nothing changed, for anything else: a
// sequence cut by the end of the write or holding other bytes goes the
// byte-by-byte way.
const char* RunWholeSequence(ScreenModel& screen, const char* at, const char* end, std::string* replies) {
  if (end - at < 3 || at[0] != kEsc || at[1] != '[') return nullptr;
  WholeParameters p;
  const char* last = ReadWholeParameters(at + 2, end, p);
  if (last == nullptr || !IsFinalByte(static_cast<uint8_t>(*last))) return nullptr;
  AnsiParserState parser;
  std::copy(p.values, p.values + p.count, parser.params.begin());
  parser.paramCount = p.count;
  RunAnsiSequence(screen, parser, static_cast<uint8_t>(*last), replies);
  return last + 1;
}

// What a short colour sequence does, kept by its bytes: art repeats a few
// dozen of them thousands of times, and looking one up costs less than
// reading it again. What it does depends on its bytes alone.
struct KnownColours {
  uint64_t bytes = 0;  // those after "ESC[" up to the "m", zero-padded; 0: a free slot
  RenditionMasks masks;
};

constexpr int kKnownColourBits = 7;
thread_local std::array<KnownColours, 1 << kKnownColourBits> knownColours;

KnownColours& KnownColoursOf(uint64_t bytes) {
  return knownColours[(bytes * 0x9E3779B97F4A7C15) >> (64 - kKnownColourBits)];
}

// The high bit of each digit and ";" among the eight bytes.
uint64_t ParameterBytes(uint64_t word) {
  const uint64_t fromZero = word ^ kOneInEachByte * '0';
  return BytesBelow(fromZero, 10) | BytesBelow(fromZero ^ kOneInEachByte * (';' - '0'), 1);
}

// The masks of ESC[n;...m; false with reverse video, which has none.
bool MasksOfColours(const WholeParameters& p, RenditionMasks& masks) {
  masks = p.count == 0 ? MasksOfRendition(0) : RenditionMasks{};
  for (int i = 0; i < p.count; ++i) {
    if (p.values[i] == kReverseVideo) return false;
    masks = Then(masks, MasksOfRendition(p.values[i]));
  }
  return true;
}

// "r;c" of one or two digits each in the first `count` bytes of `word`:
// nearly every cursor position of art, read without a loop.
bool ShortPosition(uint64_t word, int count, int& row, int& col) {
  const uint64_t separators = BytesInRange(word, ';', ';') & FirstBytes(~uint64_t{0}, count);
  if (separators == 0) return false;
  const int split = FirstFlagged(separators), colDigits = count - split - 1;
  if (split < 1 || split > 2 || colDigits < 1 || colDigits > 2 || WithoutFirstFlagged(separators) != 0) return false;
  auto digit = [&](int index) { return ByteOf(word, index) - '0'; };
  row = split == 1 ? digit(0) : digit(0) * 10 + digit(1);
  col = colDigits == 1 ? digit(split + 1) : digit(split + 1) * 10 + digit(split + 2);
  return true;
}

// A colour or cursor position of at most eight bytes after "ESC[" (at is
// its ESC), run as RunAnsiSequence would run it; null, with nothing changed,
// for any other sequence and when fewer than ten bytes are left.
const char* RunShortSequence(ScreenModel& screen, const char* at, const char* end) {
  if (end - at < 10 || at[0] != kEsc || at[1] != '[') return nullptr;
  const uint64_t word = EightBytes(at + 2);
  const uint64_t otherBytes = ~ParameterBytes(word) & kHighBitOfEachByte;
  if (otherBytes == 0) return nullptr;
  const int length = FirstFlagged(otherBytes) + 1;
  const uint8_t finalByte = static_cast<uint8_t>(at[1 + length]);
  if (finalByte == 'm') {
    // Never 0, which a free slot is: its last byte is the "m".
    const uint64_t bytes = FirstBytes(word, length);
    KnownColours& known = KnownColoursOf(bytes);
    if (known.bytes != bytes) {
      WholeParameters p;
      ReadWholeParameters(at + 2, end, p);
      // The slot keeps what it knows unless these colours replace it.
      RenditionMasks masks;
      if (!MasksOfColours(p, masks)) return nullptr;
      known = {bytes, masks};
    }
    screen.attribute = static_cast<uint8_t>((screen.attribute & known.masks.keep) | known.masks.set);
  } else if (finalByte == 'H' || finalByte == 'f') {
    int row, col;
    if (!ShortPosition(word, length - 1, row, col)) {
      WholeParameters p;
      ReadWholeParameters(at + 2, end, p);
      row = p.count > 0 ? p.values[0] : 1;
      col = p.count > 1 ? p.values[1] : 1;
    }
    screen.cursorRow = std::clamp(row, 1, kScreenRows);
    screen.cursorCol = std::clamp(col, 1, kScreenColumns);
    screen.wrapPending = false;
  } else {
    return nullptr;
  }
  return at + 2 + length;
}

// The first `count` (1 to 8) of the eight bytes, the others zero, without
// a branch on the count.
uint64_t FirstFewBytes(uint64_t word, int count) {
  if constexpr (std::endian::native == std::endian::little) return word & (~uint64_t{0} >> (64 - 8 * count));
  return word & ~(~uint64_t{0} >> 1 >> (8 * count - 1));  // a shift by 64 would be undefined
}

// The common run of art: glyphs within a row, colours already known and
// short cursor positions, while ten bytes are left, as the general way
// would take them. The cursor and the colour stay in locals meanwhile (a
// cell's store may alias the record, which would have them read again
// after each) and go back to the record at the end. Returns where it
// stopped: at anything else, which goes the general way.
const char* RunCommonArt(ScreenModel& screen, const char* at, const char* end) {
  if (screen.wrapPending) return at;
  int row = screen.cursorRow, col = screen.cursorCol;
  uint8_t attribute = screen.attribute;
  bool wrapPending = false;
  while (end - at >= 10) {
    const uint8_t first = static_cast<uint8_t>(*at);
    if (first == kEsc) {
      if (at[1] != '[') break;
      const uint64_t word = EightBytes(at + 2);
      const uint64_t otherBytes = ~ParameterBytes(word) & kHighBitOfEachByte;
      if (otherBytes == 0) break;
      const int length = FirstFlagged(otherBytes) + 1;
      const uint8_t finalByte = static_cast<uint8_t>(at[1 + length]);
      if (finalByte == 'm') {
        const uint64_t bytes = FirstFewBytes(word, length);
        const KnownColours& known = KnownColoursOf(bytes);
        if (known.bytes != bytes) break;
        attribute = static_cast<uint8_t>((attribute & known.masks.keep) | known.masks.set);
      } else if (finalByte == 'H' || finalByte == 'f') {
        int newRow, newCol;
        if (!ShortPosition(word, length - 1, newRow, newCol)) break;
        row = std::clamp(newRow, 1, kScreenRows);
        col = std::clamp(newCol, 1, kScreenColumns);
        wrapPending = false;
      } else {
        break;
      }
      at += 2 + length;
      continue;
    }
    if (first < kBelowEveryControl || wrapPending) break;
    const uint64_t word = EightBytes(at);
    const int glyphs = std::min(FirstFlagged(BytesBelow(word, kBelowEveryControl)), kScreenColumns + 1 - col);
    ScreenCell* to = &screen.cells[(row - 1) * kScreenColumns + col - 1];
    if (glyphs == 8) PutEightCells(to, word, attribute);
    else for (int i = 0; i < glyphs; ++i) to[i] = {static_cast<uint8_t>(ByteOf(word, i)), attribute};
    at += glyphs;
    col += glyphs;
    if (col > kScreenColumns) {
      col = kScreenColumns;
      wrapPending = true;
    }
  }
  screen.cursorRow = row;
  screen.cursorCol = col;
  screen.attribute = attribute;
  screen.wrapPending = wrapPending;
  return at;
}

void InterpretByte(ScreenModel& screen, uint8_t byte, std::string* replies) {
  AnsiParserState& parser = screen.parser;
  if (parser.phase == 2) {
    if (SequenceByte(screen, byte, replies)) return;
  } else if (parser.phase == 1) {
    parser.phase = 0;
    if (byte == '[') {
      parser.phase = 2;
      return;
    }
    PutGlyph(screen, kEsc, screen.attribute);
  }
  if (byte == kEsc) {
    parser.phase = 1;
    return;
  }
  WriteControlOrGlyph(screen, byte);
}

}  // namespace

void ConsoleWrite(ScreenModel& screen, std::string_view bytes, std::string* replies) {
  ClampScreen(screen);
  const AnsiParserState& parser = screen.parser;
  bool sane = parser.phase >= 0 && parser.phase <= 2 && parser.paramCount >= 0 && parser.paramCount <= kMaxAnsiParams &&
              std::all_of(parser.params.begin(), parser.params.end(),
                          [](int value) { return value >= 0 && value <= kMaxAnsiParamValue; });
  if (!sane) screen.parser = AnsiParserState{};
  // Between bytes the record stays clamped (every sequence ends clamped),
  // so a run of text needs no checks of its own.
  const char* at = bytes.data();
  const char* end = at + bytes.size();
  while (at != end) {
    if (screen.parser.phase == 0) {
      at = RunCommonArt(screen, at, end);
      if (at == end) break;
      if (!kConsoleControl[static_cast<uint8_t>(*at)]) {
        at = PutGlyphRun(screen, at, end);
        continue;
      }
      if (const char* next = RunShortSequence(screen, at, end)) {
        at = next;
        continue;
      }
      if (const char* next = RunWholeSequence(screen, at, end, replies)) {
        at = next;
        continue;
      }
    }
    InterpretByte(screen, static_cast<uint8_t>(*at++), replies);
  }
  ClampScreen(screen);
}
