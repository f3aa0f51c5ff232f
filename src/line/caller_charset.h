// The caller's character set. The door speaks CP437; a caller whose
// terminal decodes UTF-8 gets every CP437 character as its UTF-8 form and
// has what he types in UTF-8 taken back as CP437. Escape sequences and the
// control codes a terminal acts on pass unchanged both ways.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "line/caller_line.h"

// The door's CP437 bytes as a UTF-8 terminal must receive them.
std::string Utf8OfCp437Text(std::string_view cp437);

// Where the input decoder stands between reads: a character split over
// two reads is finished by the next one.
struct Utf8InputState {
  char32_t code = 0;
  int pending = 0;  // continuation bytes still awaited
};

// Appends the CP437 form of the caller's UTF-8 bytes to `out`. A character
// CP437 lacks, or one that would arrive as a control code, is dropped, and
// so is a malformed sequence.
void Cp437OfUtf8Input(Utf8InputState& state, std::string_view utf8, std::string& out);

// `line` with the translation at its boundary: what the door sends is
// turned into UTF-8, what the caller sends back into CP437.
std::unique_ptr<CallerLine> SpeakUtf8(std::unique_ptr<CallerLine> line);
