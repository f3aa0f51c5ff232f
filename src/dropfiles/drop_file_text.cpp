/*
 * Loads a drop file into door.held.lines and gives the format readers and writers a 1-based view
 * of it. A reader checks that the file opens, loads it and then checks the line count, before it
 * takes any field. The held lines stay after the read because the writers need them twice: for
 * lines passed through, and as the original text of a number, which shows whether a clamped value
 * was changed. The finished lines then either replace the file at once or join the door's staged
 * files.
 */
#include "dropfiles/drop_file_text.h"

#include <algorithm>
#include <cerrno>

#include "door/door_context.h"
#include "door/door_exit.h"
#include "door/error_log.h"
#include "door/system_services.h"
#include "platform/dos_files.h"
#include "terminal/screen_model.h"

namespace {

// Reads the original text again to see whether it overflowed. "4294967295" in a 32-bit field was
// clamped to 2147483647: while the value is still that, the text goes back untouched, but once the
// door sets it to 100, "100" is written.
template <typename Int>
std::string NumberLine(Int value, std::string_view readText, bool leadingBlank) {
  bool fits = true;
  Int readValue;
  // The clamp depends on the width, so a field must be written with the same width it was read
  // with, or the comparison below fails.
  if constexpr (sizeof(Int) == 2) readValue = NumberValue16(readText, &fits);
  else readValue = NumberValue32(readText, &fits);
  if (!fits && value == readValue) return std::string(readText);
  std::string digits = std::to_string(value);
  return leadingBlank && value >= 0 ? " " + digits : digits;
}

// "line 10 (the caller's name) and line 19 (the minutes left)"; "" when none is missing.
std::string MissingLines(size_t lineCount, std::span<const NeededLine> needed) {
  std::vector<std::string> missing;
  for (const NeededLine& need : needed)
    if (need.line > lineCount) missing.push_back("line " + std::to_string(need.line) + " (" + need.what + ")");
  std::string text;
  // Three missing lines are joined as "a, b and c", two as "a and b".
  for (size_t i = 0; i < missing.size(); ++i)
    text += (i == 0 ? "" : i + 1 == missing.size() ? " and " : ", ") + missing[i];
  return text;
}

}  // namespace

size_t ReadDropFileLines(DoorContext& door, const std::string& path, size_t maxLines, int locationCode) {
  auto lines = ReadDosTextLines(path);
  if (!lines) {
    int error = DosFileReadError(path);
    // Readable now yet not read: the device failed under the door.
    if (error == 0) LogError(door, kErrDeviceIo, locationCode, FileFailure(path, EIO));
    LogError(door, kErrFileNotFound, locationCode, FileFailure(path, error));
  }
  // Only ever shortens. Padding to maxLines would make the returned count hide a cut-off file from
  // RequireNeededLines.
  lines->resize(std::min(lines->size(), maxLines));
  door.held.lines = std::move(*lines);
  return door.held.lines.size();
}

void RequireNeededLines(DoorContext& door, const std::string& path, size_t lineCount,
                        std::span<const NeededLine> needed) {
  std::string missing = MissingLines(lineCount, needed);
  if (missing.empty()) return;
  // Read on, the missing lines would count as empty: a caller with no name
  // or no minutes, and a write-back that tells the BBS so.
  FailureCause cause{ShownPath(door, path), "has " + std::to_string(lineCount) +
                                                (lineCount == 1 ? " line" : " lines") + ", without " + missing +
                                                ": cut off, or the BBS writes another type; left as it was"};
  ConsoleWrite(door.screen, "\a");
  ConsoleWrite(door.screen, "\r\nConfiguration error!  The drop file is too short to serve this call.\r\n");
  ReportConfigurationError(door, cause);
  ConsoleWrite(door.screen, FailureLine(cause) + "\r\n");
  DelaySeconds(door, 3);
  EndProgram(door, kSetUpExitCode);
}

// The shared empty string lets a missing line be returned by reference too. A reference to a held
// line lasts only until the next ReadDropFileLines replaces the vector.
const std::string& RawLine(const DropFileFields& dropFile, size_t lineNumber) {
  static const std::string empty;
  if (lineNumber < 1 || lineNumber > dropFile.held.lines.size()) return empty;
  return dropFile.held.lines[lineNumber - 1];
}

std::string TrimmedLine(const DropFileFields& dropFile, size_t lineNumber) { return Trimmed(RawLine(dropFile, lineNumber)); }

void WriteDropFileLines(DoorContext& door, const std::string& path, const std::vector<std::string>& lines,
                        int locationCode) {
  // Cleared so that an error left by an earlier call is not logged as the cause; if it is still 0
  // after a failure, EIO stands in.
  errno = 0;
  if (door.stagedDropFiles != nullptr) {
    // A staged file is only added to the list here, for the list's holder to finish; a failed
    // staging falls through to the log below.
    StagedFile staged;
    // A directory that takes no new file is rewritten in place too, but
    // only once the hand-over's intent is on disk.
    if (StageDosFile(path, JoinCrLfLines(lines), staged)) return door.stagedDropFiles->push_back(staged);
  } else if (WriteDosFileAtomically(path, JoinCrLfLines(lines))) {
    return;
  }
  LogFileError(door, errno != 0 ? errno : EIO, locationCode, path);
}

std::string NumberLine16(int16_t value, std::string_view readText) { return NumberLine(value, readText, false); }
std::string NumberLine32(int32_t value, std::string_view readText) { return NumberLine(value, readText, false); }
std::string SignedNumberLine16(int16_t value, std::string_view readText) {
  return NumberLine(value, readText, true);
}
std::string SignedNumberLine32(int32_t value, std::string_view readText) {
  return NumberLine(value, readText, true);
}

// Normalises the digits, so "007" goes back as "7", while a number too large for the field keeps
// its text.
std::string HeldNumberLine16(const DropFileFields& dropFile, size_t lineNumber) {
  std::string text = TrimmedLine(dropFile, lineNumber);
  return NumberLine16(NumberValue16(text), text);
}

std::string HeldNumberLine32(const DropFileFields& dropFile, size_t lineNumber) {
  std::string text = TrimmedLine(dropFile, lineNumber);
  return NumberLine32(NumberValue32(text), text);
}

bool YesFlag(std::string_view text) { return text == "Y"; }

std::string YesNo(bool flag) { return flag ? "Y" : "N"; }

// "15:33" gives 60 * 15 + 33 = 933.
int16_t MinuteOfDayFromText(std::string_view hhmm) {
  // Two characters each way keep the result inside -549..5999.
  return static_cast<int16_t>(60 * NumberValue16(LeftPart(hhmm, 2)) + NumberValue16(RightPart(hhmm, 2)));
}

// The cut matters to LogonNow: MinuteOfDayFromText takes the minutes from the end of the text, so
// seconds left on would be read as minutes.
std::string ClockHourMinute(DoorContext& door) { return LeftPart(ClockTimeText(door), 5); }

void LogonNow(DoorContext& door) {
  door.logonTime = ClockHourMinute(door);
  door.logonMinute = MinuteOfDayFromText(door.logonTime);
}

// "COM1:" leaves "1:", which reads as 1.
int16_t PortFromComText(std::string_view comText) { return NumberValue16(MidPart(comText, 4)); }

void RequireDropFile(DoorContext& door, const std::string& path, int16_t locationCode) {
  if (FileExists(path)) return;
  int error = DosFileReadError(path);
  door.errorScreenShown = true;
  ClearRows(door.screen, 1, kScreenRows, 0x07);
  SetCursor(door.screen, 1, 1);
  ConsoleWrite(door.screen, "\a");
  door.screen.attribute = 0x0C;  // bright red on black
  SetCursor(door.screen, 19, 20);
  ConsoleWrite(door.screen, "Error reading System File!!");
  door.screen.attribute = 0x07;
  DelaySecondsOrLocalKey(door, 4);
  // An error of 0 means the second look found nothing wrong although FileExists had refused the
  // path; that case is reported as a name too long.
  LogError(door, kErrFileNotFound, locationCode, FileFailure(path, error == 0 ? ENAMETOOLONG : error));
}
