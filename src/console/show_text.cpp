// ShowText and its companions: the one way text reaches the caller and the
// local screen, keeping the tracked cursor of both in step.
#include <algorithm>
#include <cctype>

#include "console/colour_codes.h"
#include "console/coloured_output.h"
#include "console/serial_port.h"
#include "console/status_line.h"
#include "door/door_context.h"
#include "door/error_log.h"
#include "door/text_constants.h"

namespace {

constexpr int kTextRows = 23;

void ChangeCase(std::string& text, LetterCase letterCase) {
  for (char& c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (letterCase == LetterCase::upper) c = static_cast<char>(std::toupper(byte));
    if (letterCase == LetterCase::lower) c = static_cast<char>(std::tolower(byte));
  }
}

void ClampTrackedCursor(ScreenState& local) {
  local.cursorRow = std::clamp<int16_t>(local.cursorRow, 1, kTextRows);
  local.cursorCol = std::clamp<int16_t>(local.cursorCol, 1, kScreenColumns);
}

// What goes to both screens: the cursor address and the text, or the plain
// copy alone for a caller without ANSI.
std::string OutputString(const ScreenState& local, const CallIdentity& call, const CodedText& text, bool empty) {
  if (!local.ansiDetected) return text.plain;
  std::string output = "\x1b[" + std::to_string(local.cursorRow) + ";" + std::to_string(local.cursorCol) + "f";
  if (!empty) output += call.ansiGraphics ? text.coloured : text.plain;
  return output + "\x1b[0m";
}

bool Printable(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  return true;
}

// After an addressed text, reset: the cursor stands after it unless it
// reached the last column (where terminals differ on what comes next).
CallerScreenState AfterText(const ScreenState& local, const CodedText& text) {
  CallerScreenState after;
  after.colourKnown = true;
  size_t column = static_cast<size_t>(local.cursorCol) + text.plain.size();
  if (Printable(text.plain) && column <= kScreenColumns) {
    after.positionKnown = true;
    after.row = local.cursorRow;
    after.column = static_cast<int16_t>(column);
  }
  return after;
}

bool PlainEcho(const TextStyle& style) {
  return style.echo && !style.blink && !style.beep && !style.lineBreak && !style.centre && !style.colourCodes;
}

// The echo as the caller's screen needs it: the address and the colour only
// when his terminal does not have them already, and no reset after it. What
// the screen shows is what the whole output would have shown.
void SendEcho(DoorContext& door, const CodedText& text) {
  const CallerScreenState& now = door.callerScreen;
  std::string colour = door.ansiGraphics ? text.coloured.substr(0, text.coloured.size() - text.plain.size()) : "";
  std::string bytes;
  if (!now.positionKnown || now.row != door.cursorRow || now.column != door.cursorCol)
    bytes += "\x1b[" + std::to_string(door.cursorRow) + ";" + std::to_string(door.cursorCol) + "f";
  if (!now.colourKnown || now.colour != colour) bytes += colour.empty() ? "\x1b[0m" : colour;
  bytes += text.plain;
  CallerScreenState after = AfterText(door, text);
  after.colour = colour;
  SerialSendEcho(door, bytes, after);
}

}  // namespace

void ShowText(DoorContext& door, const std::string& text, const TextStyle& style) {
  door.errorLocation = kAtShowText;
  if (style.row != 0) door.cursorRow = style.row;
  if (style.column != 0) door.cursorCol = style.column;
  CodedText coded{ColourSequence(door, style.foreground, style.background), text};
  ChangeCase(coded.plain, style.letterCase);
  if (style.blink) coded.coloured = BlinkingSequence(coded.coloured, style.foreground);
  coded.coloured += coded.plain;
  if (style.colourCodes) coded = ApplyColourCodes(door, door, coded, style.foreground, style.background, style.blink);
  ClampTrackedCursor(door);
  if (style.centre && coded.plain.size() < 81) {
    int pad = 80 - static_cast<int>(coded.plain.size());
    door.cursorCol = static_cast<int16_t>(pad > 1 ? pad / 2 : 1);
  }
  std::string output = OutputString(door, door, coded, text.empty());
  SetCursor(door.screen, door.cursorRow, door.cursorCol);
  LocalConsoleWrite(door, output);
  if (!door.localMode && door.ansiDetected && PlainEcho(style) && Printable(coded.plain)) {
    SendEcho(door, coded);
  } else if (!door.localMode) {
    SerialSend(door, style.beep ? output + "" : output);
    if (door.ansiDetected) door.callerScreen = AfterText(door, coded);
  }
  size_t column = static_cast<size_t>(door.cursorCol) + coded.plain.size();
  door.cursorCol = static_cast<int16_t>(std::min<size_t>(column, kScreenColumns));
  if (style.lineBreak) NewLines(door, 1);
  door.screen.attribute = 0x0F;
  door.literalNext = false;
}

void NewLines(DoorContext& door, int16_t count) {
  door.errorLocation = kAtNewLines;
  if (count < 1) return;
  for (int16_t n = 0; n < count; ++n) {
    if (!door.localMode) SerialSend(door, kCrLf);
    LocalConsoleWrite(door, kCrLf);
    if (door.cursorRow >= kTextRows) {
      // The caller's screen may have a row more than ours: push it up too.
      door.cursorRow = kTextRows;
      if (door.inputText != "\r" && !door.localMode) SerialSend(door, kCrLf);
    } else {
      door.cursorRow = static_cast<int16_t>(std::max<int16_t>(door.cursorRow, 0) + 1);
    }
  }
  door.cursorCol = 1;
}

void ClearScreen(DoorContext& door, int16_t background) {
  door.errorLocation = kAtClearScreen;
  door.cursorRow = 1;
  door.cursorCol = 1;
  int16_t reduced = background >= 32 || background < 0 ? 0 : static_cast<int16_t>(background % 8);
  std::string clear = ColourSequence(door, 15, reduced) + "\x1b[2J";
  if (!door.localMode) SerialSend(door, door.ansiDetected ? clear : "\f");
  SetCursor(door.screen, 1, 1);
  if (door.ansiDetected) {
    LocalConsoleWrite(door, clear + std::string(kCrLf));
  } else {
    ClearRows(door.screen, 1, kScreenRows, static_cast<uint8_t>(0x0F | reduced << 4));
  }
  DrawStatusLine(door);
}

void LocalConsoleWrite(DoorContext& door, std::string_view bytes) {
  ConsoleWrite(door.screen, bytes);
  RepaintWipedStatusRows(door);
}
